// The rules of one update run, written the plain way over whole strings: the reference
// that the command's own implementation is held against by the fuzzer and the soak.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "yel/Properties.h"

namespace testkit {

/// What an update run must leave: no error and the new text, or an error and the old text.
struct UpdateOutcome {
    /// The text of the yel::Exception the run fails with; empty when it succeeds.
    std::string error;
    /// The file afterwards.
    std::string text;
    /// The warning on arrays of unequal length given with an insertion; empty when none.
    std::string warning;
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

inline bool AllOf(const std::string& text, const char* allowed) {
    return !text.empty() && text.find_first_not_of(allowed) == std::string::npos;
}

/// Whether `name`, the text between '&' and the next ';', makes a reference XML accepts.
inline bool IsReferenceName(const std::string& name) {
    if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos") {
        return true;
    }
    if (name.empty() || name[0] != '#') {
        return false;
    }
    const bool hex = name.compare(0, 2, "#x") == 0;
    const std::string digits = name.substr(hex ? 2 : 1);
    if (!AllOf(digits, hex ? "0123456789abcdefABCDEF" : "0123456789")) {
        return false;
    }
    const std::string significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
    if (significant.size() > 7) {
        return false;
    }
    const unsigned long code =
        std::strtoul(significant.empty() ? "0" : significant.c_str(), nullptr, hex ? 16 : 10);
    return code == 9 || code == 10 || code == 13 || (code >= 0x20 && code < 0xD800) ||
           (code >= 0xE000 && code < 0xFFFE) || (code >= 0x10000 && code < 0x110000);
}

inline std::string EscapedEntry(const std::string& value) {
    std::string entry = "<string>";
    for (std::string::size_type at = 0; at < value.size(); ++at) {
        const std::string::size_type semicolon = value.find(';', at);
        if (value[at] == '&' &&
            (semicolon == std::string::npos || !IsReferenceName(value.substr(at + 1, semicolon - at - 1)))) {
            entry += "&amp;";
        } else if (value[at] == '<') {
            entry += "&lt;";
        } else if (value[at] == '>' && at >= 2 && value.substr(at - 2, 2) == "]]") {
            entry += "&gt;";
        } else {
            entry += value[at];
        }
    }
    return entry + "</string>";
}

/// Whether the bytes of `value` from `at` on begin with one of the well-formed UTF-8
/// sequences of the Unicode standard's table, U+FFFE and U+FFFF left out; `length` is its size.
inline bool StartsWithUtf8Character(const std::string& value, std::string::size_type at, int& length) {
    struct Row {
        unsigned char low[4], high[4];
        int size;
    };
    static const Row cRows[] = {
        {{0x00}, {0x7F}, 1},
        {{0xC2, 0x80}, {0xDF, 0xBF}, 2},
        {{0xE0, 0xA0, 0x80}, {0xE0, 0xBF, 0xBF}, 3},
        {{0xE1, 0x80, 0x80}, {0xEC, 0xBF, 0xBF}, 3},
        {{0xED, 0x80, 0x80}, {0xED, 0x9F, 0xBF}, 3},
        {{0xEE, 0x80, 0x80}, {0xEE, 0xBF, 0xBF}, 3},
        {{0xEF, 0x80, 0x80}, {0xEF, 0xBE, 0xBF}, 3},
        {{0xEF, 0xBF, 0x80}, {0xEF, 0xBF, 0xBD}, 3},
        {{0xF0, 0x90, 0x80, 0x80}, {0xF0, 0xBF, 0xBF, 0xBF}, 4},
        {{0xF1, 0x80, 0x80, 0x80}, {0xF3, 0xBF, 0xBF, 0xBF}, 4},
        {{0xF4, 0x80, 0x80, 0x80}, {0xF4, 0x8F, 0xBF, 0xBF}, 4},
    };
    for (const Row& row : cRows) {
        bool inRow = at + row.size <= value.size();
        for (int index = 0; inRow && index < row.size; ++index) {
            const unsigned char byte = static_cast<unsigned char>(value[at + index]);
            inRow = byte >= row.low[index] && byte <= row.high[index];
        }
        if (inRow) {
            length = row.size;
            return true;
        }
    }
    return false;
}

/// Whether the list reads as UTF-8: no declaration, one without an encoding, or one naming
/// UTF-8 in any letter case.
inline bool ListIsUtf8(const std::string& list) {
    const std::string::size_type start = list.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    if (list.compare(start, 5, "<?xml") != 0 || list.size() <= start + 5 ||
        std::string(" \t\r\n").find(list[start + 5]) == std::string::npos) {
        return true;
    }
    const std::string declaration = list.substr(0, list.find("?>"));
    std::string::size_type at = declaration.find("encoding");
    if (at == std::string::npos) {
        return true;
    }
    at = declaration.find_first_not_of(" \t\r\n", at + 8);
    if (at == std::string::npos || declaration[at] != '=') {
        return true;
    }
    at = declaration.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string::npos || (declaration[at] != '"' && declaration[at] != '\'')) {
        return true;
    }
    const std::string::size_type end = declaration.find(declaration[at], at + 1);
    std::string encoding = end == std::string::npos ? "" : declaration.substr(at + 1, end - at - 1);
    for (char& c : encoding) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return encoding.empty() || encoding == "UTF-8";
}

inline bool IsCarriedValue(const std::string& value, bool utf8) {
    for (std::string::size_type at = 0; at < value.size();) {
        int length = 1;
        if ((static_cast<unsigned char>(value[at]) < 0x20 && value[at] != '\t') ||
            (utf8 && !StartsWithUtf8Character(value, at, length))) {
            return false;
        }
        at += length;
    }
    return true;
}

/// The offset of the "<string>" that takes the value for `name`, or npos with the error.
inline std::string::size_type ArrayEntryOf(const std::string& text, const std::string& name,
                                           std::string& error) {
    const std::string::size_type at = text.find(name);
    const std::string::size_type entry = at == std::string::npos ? at : text.find("<string>", at + 1);
    if (at == std::string::npos) {
        error = "Tree[x] not found";
    } else if (entry == std::string::npos) {
        error = "<string>[x] not found";
    } else if (text.find("</array>", at + 1) == std::string::npos) {
        error = "</array>[x] not found";
    } else {
        const std::string between =
            entry < at + name.size() ? "" : text.substr(at + name.size(), entry - at - name.size());
        const std::string::size_type array = between.rfind("<array>");
        bool ownArray = array != std::string::npos && between.find("</array>") == std::string::npos &&
                        between.find("<array/>") == std::string::npos &&
                        between.find("<key/>") == std::string::npos;
        // The "<string>" must open the array's first entry: no empty entry before it, and
        // not inside a comment.
        if (ownArray) {
            const std::string inArray = between.substr(array);
            const std::string::size_type comment = inArray.rfind("<!--");
            ownArray =
                inArray.find("<string/>") == std::string::npos &&
                (comment == std::string::npos || inArray.find("-->", comment + 4) != std::string::npos);
        }
        for (std::string::size_type key = between.find("<key>"); ownArray && key != std::string::npos;
             key = between.find("<key>", key + 1)) {
            const std::string::size_type keyEnd = between.find("</key>", key);
            ownArray = keyEnd != std::string::npos &&
                       between.substr(key, keyEnd - key).find(name, 5) != std::string::npos;
        }
        if (ownArray) {
            return entry;
        }
        error = "<string>[x] not found";
    }
    return std::string::npos;
}

/// The texts of the entries of the array whose first entry begins at `entry`, as an XML
/// parser reads them without resolving anything: comments skipped, "<string/>" empty.
inline std::vector<std::string> ArrayContents(const std::string& list, std::string::size_type entry) {
    // The next place of each tag at or after the walk, searched again only once passed.
    const std::string tags[] = {"<string>", "<string/>", "<!--", "</array>"};
    std::string::size_type next[4] = {0, 0, 0, 0};
    bool searched[4] = {false, false, false, false};
    std::vector<std::string> contents;
    std::string::size_type at = entry;
    for (;;) {
        for (int tag = 0; tag < 4; ++tag) {
            if (!searched[tag] || (next[tag] != std::string::npos && next[tag] < at)) {
                next[tag] = list.find(tags[tag], at);
                searched[tag] = true;
            }
        }
        const std::string::size_type open = next[0], empty = next[1], comment = next[2], end = next[3];
        const std::string::size_type first = std::min(std::min(open, empty), std::min(comment, end));
        if (first == std::string::npos || first == end) {
            return contents;
        }
        if (first == comment) {
            const std::string::size_type close = list.find("-->", comment + 4);
            if (close == std::string::npos) {
                return contents;
            }
            at = close + 3;
        } else if (first == empty) {
            contents.emplace_back();
            at = empty + 9;
        } else {
            const std::string::size_type close = list.find("</string>", open + 8);
            if (close == std::string::npos) {
                return contents;
            }
            contents.push_back(list.substr(open + 8, close - open - 8));
            at = close + 9;
        }
    }
}

/// The warning for arrays of unequal length, from the entries of each.
inline std::string UnequalArraysWarning(const std::vector<std::vector<std::string>>& arrays) {
    std::string joined;
    bool equal = true;
    for (std::size_t index = 0; index < arrays.size(); ++index) {
        joined += (index == 0                   ? ""
                   : index + 1 == arrays.size() ? " and "
                                                : ", ") +
                  std::to_string(arrays[index].size());
        equal = equal && arrays[index].size() == arrays[0].size();
    }
    return equal ? "" : "the arrays of Tree hold " + joined + " entries";
}

/// Whether the entries of the list in list order, each at or behind the previous one found
/// and wherever it stands, hold every configured value.
inline bool EntriesFoundInOrder(const std::string& list, const std::vector<std::string>& names,
                                const yel::Properties& config) {
    bool allFound = true;
    std::string::size_type start = 0;
    for (const std::string& name : names) {
        const std::string value = config.Get(name);
        const std::string::size_type escaped = list.find(EscapedEntry(value), start);
        const std::string::size_type raw = list.find("<string>" + value + "</string>", start);
        if (escaped == std::string::npos && raw == std::string::npos) {
            allFound = false;
        } else {
            start = std::min(escaped, raw);
        }
    }
    return allFound;
}

/// The outcome of updating `list` with the Tree and values of `config`, once the file was
/// found and loaded. Where the array of every name is found, the reader is registered when
/// one index holds every value; otherwise when the entries stand in the list in order.
inline UpdateOutcome ExpectedUpdate(const std::string& list, const yel::Properties& config) {
    const std::vector<std::string> names = SplitAtColons(config.Get("Tree"));
    for (const std::string& name : names) {
        if (name.empty()) {
            return {"Tree holds an empty array name", list, ""};
        }
    }
    std::vector<std::string::size_type> firstEntries;
    std::vector<std::vector<std::string>> arrays;
    for (const std::string& name : names) {
        std::string error;
        const std::string::size_type entry = ArrayEntryOf(list, name, error);
        if (entry == std::string::npos) {
            break;
        }
        firstEntries.push_back(entry);
        arrays.push_back(ArrayContents(list, entry));
    }
    const bool allLocated = arrays.size() == names.size();
    bool registered = false;
    if (allLocated) {
        for (std::size_t later = 0; later < names.size(); ++later) {
            for (std::size_t earlier = 0; earlier < later; ++earlier) {
                if (firstEntries[earlier] == firstEntries[later]) {
                    return {"Tree names the array of " + names[earlier] + " twice", list, ""};
                }
            }
        }
        for (std::size_t index = 0; !registered && index < arrays[0].size(); ++index) {
            registered = true;
            for (std::size_t array = 0; registered && array < names.size(); ++array) {
                const std::string value = config.Get(names[array]);
                const std::string escaped = EscapedEntry(value);
                registered = index < arrays[array].size() &&
                             (arrays[array][index] == value ||
                              "<string>" + arrays[array][index] + "</string>" == escaped);
            }
        }
    } else {
        registered = EntriesFoundInOrder(list, names, config);
    }
    if (registered) {
        return {"", list, ""};
    }
    for (const std::string& name : names) {
        if (!IsCarriedValue(config.Get(name), ListIsUtf8(list))) {
            return {"Value of " + name + " is not valid XML text", list, ""};
        }
    }
    std::string text = list;
    for (const std::string& name : names) {
        std::string error;
        const std::string::size_type entry = ArrayEntryOf(text, name, error);
        if (entry == std::string::npos) {
            return {error, list, ""};
        }
        text.insert(entry, EscapedEntry(config.Get(name)) + "\n\t\t");
    }
    return {"", text, allLocated ? UnequalArraysWarning(arrays) : ""};
}

}  // namespace testkit
