// The update command on arbitrary property-list text and configuration: the run either
// fails with one of its documented errors and leaves the file byte-identical, or leaves
// exactly the input with each value's entry inserted where a plain reading of the rules
// puts it, and no other change; no temporary file survives either way.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "fuzz/Check.h"
#include "fuzz/ScratchDirectory.h"
#include "quan/Exception.h"
#include "yel/Exception.h"
#include "yel/FileConfig.h"

namespace {

// The rules of an update, written the plain way over whole strings, as the reference the
// command's own implementation is held against.
struct Expectation {
    std::string error;  // empty when the run succeeds
    std::string text;   // the file afterwards
};

std::vector<std::string> SplitAtColons(const std::string& list) {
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

std::string Escaped(const std::string& value) {
    std::string escaped;
    for (const char c : value) {
        escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : std::string(1, c);
    }
    return escaped;
}

Expectation Expect(const std::string& list, const yel::Properties& config) {
    const std::vector<std::string> names = SplitAtColons(config.Get("Tree"));
    for (const std::string& name : names) {
        if (name.empty()) {
            return {"Tree holds an empty array name", list};
        }
    }
    bool allFound = true;
    std::string::size_type start = 0;
    for (const std::string& name : names) {
        const std::string::size_type found = list.find("<string>" + Escaped(config.Get(name)) + "</string>", start);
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
        text.insert(entry, "<string>" + Escaped(config.Get(name)) + "</string>\n\t\t");
    }
    return {"", text};
}

}  // namespace

// The input is the configuration text, a zero byte, and the property list. FileName always
// names the scratch copy of the list, so that no input can make the command write elsewhere.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string::size_type split = input.find('\0');
    const std::string configText = input.substr(0, split);
    const std::string list = split == std::string::npos ? std::string() : input.substr(split + 1);

    yel::FileConfig config;
    try {
        config.Parse(configText);
    } catch (const yel::Exception&) {
        return 0;
    }
    const std::string path = fuzz::ScratchDirectory() + "/Info.plist";
    config.Put("FileName", path);
    fuzz::WriteScratchFile(path, list);

    const Expectation expected = Expect(list, config);
    std::string error;
    try {
        DoUpdate(config);
    } catch (const yel::Exception& failure) {
        error = failure.what();
        FUZZ_CHECK(!error.empty(), "a yel failure has a text");
    } catch (const quan::Exception& failure) {
        FUZZ_CHECK(false, "the list is always readable and writable here");
    }
    FUZZ_CHECK(error == expected.error, "the run fails exactly when and as the rules say");
    bool exists = false;
    FUZZ_CHECK(fuzz::ReadScratchFile(path, exists) == expected.text && exists,
               "the file holds the input with exactly the expected entries inserted");
    FUZZ_CHECK(fuzz::ListScratchDirectory() == "Info.plist\n", "no temporary file is left");
    return 0;
}
