// The rules of one update run, written the plain way over whole strings: the reference
// that the command's own implementation is held against by the fuzzer and the soak.
#pragma once

#include <string>
#include <vector>

#include "yel/Properties.h"

namespace robustness {

/// What an update run must leave: no error and the new text, or an error and the old text.
struct UpdateOutcome {
    /// The text of the yel::Exception the run fails with; empty when it succeeds.
    std::string error;
    /// The file afterwards.
    std::string text;
};

inline std::vector<std::string> SplitAtColons(const std::string& list) {
    std::vector<std::string> items(1);
    for (const char c : list) {
        if (c == ':') {
            items.emplace_back();
        } else {
            items.back() += c;
        }
    }
    return items;
}

inline std::string EscapedEntry(const std::string& value) {
    std::string entry = "<string>";
    for (const char c : value) {
        entry += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    }
    return entry + "</string>";
}

/// The outcome of updating `list` with the Tree and values of `config`, once the file was
/// found and loaded.
inline UpdateOutcome ExpectedUpdate(const std::string& list, const yel::Properties& config) {
    const std::vector<std::string> names = SplitAtColons(config.Get("Tree"));
    for (const std::string& name : names) {
        if (name.empty()) {
            return {"Tree holds an empty array name", list};
        }
    }
    bool allFound = true;
    std::string::size_type start = 0;
    for (const std::string& name : names) {
        const std::string::size_type found = list.find(EscapedEntry(config.Get(name)), start);
        if (found == std::string::npos) {
            allFound = false;
        } else {
            start = found;
        }
    }
    if (allFound) {
        return {"", list};
    }
    std::string text = list;
    for (const std::string& name : names) {
        const std::string::size_type at = text.find(name);
        if (at == std::string::npos) {
            return {"Tree[x] not found", list};
        }
        const std::string::size_type entry = text.find("<string>", at + 1);
        if (entry == std::string::npos) {
            return {"<string>[x] not found", list};
        }
        const std::string::size_type end = text.find("</array>", at + 1);
        if (end == std::string::npos) {
            return {"</array>[x] not found", list};
        }
        if (end < entry) {
            return {"<string>[x] not found", list};
        }
        text.insert(entry, EscapedEntry(config.Get(name)) + "\n\t\t");
    }
    return {"", text};
}

}  // namespace robustness
