// The rules of one update run, written the plain way over whole strings: the reference
// that the command's own implementation is held against by the fuzzer and the soak.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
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
    /// True for a refusal of the list (an array that cannot be located, or a value that
    /// would hide one), which carries its cause beside the text.
    bool withCause = false;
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

/// What stands at a '<' of the list: a comment, other markup (an instruction, a CDATA
/// section, a declaration), a start, empty or end tag with its element's name, or no markup
/// at all; `end` is the offset behind it, npos where it does not end.
struct ListMarkup {
    enum EKind { cText, cComment, cOther, cStart, cEmpty, cEnd } kind;
    std::string name;
    std::string::size_type end;
};

inline std::string::size_type Behind(const std::string& text, std::string::size_type from,
                                     const std::string& terminator) {
    const std::string::size_type found = text.find(terminator, from);
    return found == std::string::npos ? found : found + terminator.size();
}

inline ListMarkup MarkupAt(const std::string& text, std::string::size_type at) {
    const auto startsWith = [&](const char* prefix) {
        return text.compare(at, std::strlen(prefix), prefix) == 0;
    };
    const auto nameFrom = [&](std::string::size_type from) {
        return text.substr(from, text.find_first_of(" \t\r\n/>", from) - from);
    };
    if (startsWith("<!--")) return {ListMarkup::cComment, "", Behind(text, at + 4, "-->")};
    if (startsWith("<![CDATA[")) return {ListMarkup::cOther, "", Behind(text, at + 9, "]]>")};
    if (startsWith("<!")) return {ListMarkup::cOther, "", Behind(text, at + 2, ">")};
    if (startsWith("<?")) return {ListMarkup::cOther, "", Behind(text, at + 2, "?>")};
    if (startsWith("</")) {
        const std::string name = nameFrom(at + 2);
        return {ListMarkup::cEnd, name, Behind(text, at + 2 + name.size(), ">")};
    }
    const unsigned char next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0;
    if (std::isalpha(next) || next == '_' || next == ':' || next >= 0x80) {
        const std::string name = nameFrom(at + 1);
        const std::string::size_type end = Behind(text, at + 1 + name.size(), ">");
        const bool empty = end != std::string::npos && text[end - 2] == '/';
        return {empty ? ListMarkup::cEmpty : ListMarkup::cStart, name, end};
    }
    return {ListMarkup::cText, "", at + 1};
}

/// The offset behind the first "</string>" (white space allowed before its '>') at or after
/// `from`, with the offset where it begins in `start`; npos where there is none.
inline std::string::size_type StringEndTag(const std::string& text, std::string::size_type from,
                                           std::string::size_type& start) {
    for (start = text.find("</string", from); start != std::string::npos;
         start = text.find("</string", start + 1)) {
        const std::string::size_type close = text.find_first_not_of(" \t\r\n", start + 8);
        if (close != std::string::npos && text[close] == '>') {
            return close + 1;
        }
    }
    return std::string::npos;
}

/// The keys outside comments whose text is `name`, or whose "</key>" stands at `arrayKeyEnd`.
inline std::vector<std::string::size_type> KeysNaming(const std::string& text, const std::string& name,
                                                      std::string::size_type arrayKeyEnd) {
    std::vector<std::pair<std::string::size_type, std::string::size_type>> comments;
    for (std::string::size_type at = text.find("<!--"); at != std::string::npos;) {
        const std::string::size_type end = Behind(text, at + 4, "-->");
        comments.emplace_back(at, end == std::string::npos ? text.size() : end);
        at = end == std::string::npos ? end : text.find("<!--", end);
    }
    std::vector<std::string::size_type> keys;
    for (std::string::size_type at = text.find('<'); at != std::string::npos; at = text.find('<', at + 1)) {
        bool commented = false;
        for (const auto& comment : comments) {
            commented = commented || (at > comment.first && at < comment.second);
        }
        const ListMarkup tag = MarkupAt(text, at);
        if (commented || tag.kind != ListMarkup::cStart || tag.name != "key") continue;
        const std::string::size_type close = text.find('<', tag.end);
        if (close == std::string::npos) continue;
        const ListMarkup closeTag = MarkupAt(text, close);
        if (closeTag.kind == ListMarkup::cEnd && closeTag.name == "key" &&
            closeTag.end != std::string::npos &&
            (text.substr(tag.end, close - tag.end) == name || close == arrayKeyEnd)) {
            keys.push_back(at);
        }
    }
    return keys;
}

/// The offset of the "<string>" that takes the value for `name`, or npos with the error.
inline std::string::size_type ArrayEntryOf(const std::string& text, const std::string& name,
                                           std::string& error) {
    const std::string::size_type at = text.find(name);
    const std::string::size_type entry = at == std::string::npos ? at : text.find("<string>", at + 1);
    if (at == std::string::npos) {
        error = "Tree[x] not found";
        return at;
    }
    if (entry == std::string::npos) {
        error = "<string>[x] not found";
        return entry;
    }
    if (text.find("</array>", at + 1) == std::string::npos) {
        error = "</array>[x] not found";
        return std::string::npos;
    }
    const std::string::size_type nameEnd = at + name.size();
    const std::string between = entry < nameEnd ? "" : text.substr(nameEnd, entry - nameEnd);
    const std::string::size_type array = between.rfind("<array>");
    bool ownArray =
        entry >= nameEnd && array != std::string::npos && between.find("</array>") == std::string::npos &&
        between.find("<array/>") == std::string::npos && between.find("<key/>") == std::string::npos;
    for (std::string::size_type key = between.find("<key>"); ownArray && key != std::string::npos;
         key = between.find("<key>", key + 1)) {
        const std::string::size_type keyEnd = between.find("</key>", key);
        ownArray = keyEnd != std::string::npos &&
                   between.substr(key, keyEnd - key).find(name, 5) != std::string::npos;
    }
    // The array must be the value of the last key before it: nothing but end tags and whole
    // comments or instructions stand between them, and no comment holds the "<array>".
    std::string::size_type keyEnd = std::string::npos;
    if (ownArray) {
        const std::string::size_type lastKeyEnd = between.rfind("</key>", array);
        keyEnd = lastKeyEnd == std::string::npos ? lastKeyEnd : nameEnd + lastKeyEnd;
        const std::string::size_type arrayAt = nameEnd + array;
        for (std::string::size_type at = text.find('<', keyEnd == std::string::npos ? nameEnd : keyEnd);
             ownArray && at < arrayAt; at = text.find('<', at)) {
            const ListMarkup markup = MarkupAt(text, at);
            ownArray = markup.kind != ListMarkup::cStart && markup.kind != ListMarkup::cEmpty &&
                       markup.end != std::string::npos && markup.end <= arrayAt;
            at = markup.end;
        }
        const std::string inArray = between.substr(array + 7);
        const std::string::size_type closed = inArray.find("-->");
        const std::string::size_type opened = inArray.find("<!--");
        ownArray = ownArray &&
                   (closed == std::string::npos || (opened != std::string::npos && opened + 4 <= closed));
    }
    bool placed = ownArray;
    if (ownArray) {
        // Between the "<array>" and the "<string>" only whole comments and instructions.
        for (std::string::size_type at = text.find('<', nameEnd + array + 7); at < entry;
             at = text.find('<', at)) {
            const ListMarkup markup = MarkupAt(text, at);
            if (markup.kind == ListMarkup::cComment || markup.kind == ListMarkup::cOther) {
                if (markup.end == std::string::npos || markup.end > entry) {
                    placed = false;
                    break;
                }
            } else if (markup.kind != ListMarkup::cText) {
                placed = false;
                break;
            }
            at = markup.end;
        }
    }
    const std::vector<std::string::size_type> keys = KeysNaming(text, name, keyEnd);
    if (keys.size() > 1) {
        error = "The list has more than one array named " + name;
        return std::string::npos;
    }
    if (!placed) {
        error = "<string>[x] not found";
        return std::string::npos;
    }
    return entry;
}

/// One entry of an array: whether it is a <string>, and then its text.
struct ArrayItem {
    bool isString;
    std::string text;
};

/// The offset behind the element whose start tag ends at `from`, with every element it holds.
inline std::string::size_type ElementEndFrom(const std::string& list, std::string::size_type from) {
    int depth = 1;
    for (std::string::size_type at = list.find('<', from); at != std::string::npos;) {
        const ListMarkup markup = MarkupAt(list, at);
        std::string::size_type end = markup.end;
        std::string::size_type start = 0;
        if (markup.kind == ListMarkup::cStart && markup.name == "string") {
            end = StringEndTag(list, markup.end, start);
        } else if (markup.kind == ListMarkup::cStart) {
            ++depth;
        } else if (markup.kind == ListMarkup::cEnd && --depth == 0) {
            return end;
        }
        at = end == std::string::npos ? end : list.find('<', end);
    }
    return std::string::npos;
}

/// The entries of the array whose first entry begins at `entry`, as an XML parser reads them
/// without resolving anything: every element one entry, comments and instructions skipped;
/// the walk ends at any end tag.
inline std::vector<ArrayItem> ArrayContents(const std::string& list, std::string::size_type entry) {
    std::vector<ArrayItem> contents;
    for (std::string::size_type at = list.find('<', entry); at != std::string::npos;) {
        const ListMarkup markup = MarkupAt(list, at);
        std::string::size_type end = markup.end;
        if (markup.kind == ListMarkup::cEnd) {
            break;
        }
        if (markup.kind == ListMarkup::cEmpty) {
            contents.push_back({markup.name == "string", ""});
        } else if (markup.kind == ListMarkup::cStart && markup.name == "string") {
            std::string::size_type start = 0;
            end = StringEndTag(list, markup.end, start);
            if (end != std::string::npos) {
                contents.push_back({true, list.substr(markup.end, start - markup.end)});
            }
        } else if (markup.kind == ListMarkup::cStart) {
            end = ElementEndFrom(list, markup.end);
            if (end != std::string::npos) {
                contents.push_back({false, ""});
            }
        }
        at = end == std::string::npos ? end : list.find('<', end);
    }
    return contents;
}

/// The warning for arrays of unequal length, from the entries of each.
inline std::string UnequalArraysWarning(const std::vector<std::vector<ArrayItem>>& arrays) {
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

/// The outcome of updating `list` with the Tree and values of `config`, once the file was
/// found and loaded. The reader is registered when one index of the located arrays holds
/// every value; where an array cannot be located, the update refuses.
inline UpdateOutcome ExpectedUpdate(const std::string& list, const yel::Properties& config) {
    const std::vector<std::string> names = SplitAtColons(config.Get("Tree"));
    for (const std::string& name : names) {
        if (name.empty()) {
            return {"Tree holds an empty array name", list, ""};
        }
    }
    std::vector<std::string::size_type> firstEntries;
    std::vector<std::vector<ArrayItem>> arrays;
    std::string locateError;
    for (const std::string& name : names) {
        const std::string::size_type entry = ArrayEntryOf(list, name, locateError);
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
                registered = index < arrays[array].size() && arrays[array][index].isString &&
                             (arrays[array][index].text == value ||
                              "<string>" + arrays[array][index].text + "</string>" == EscapedEntry(value));
            }
        }
    }
    if (registered) {
        return {"", list, ""};
    }
    for (const std::string& name : names) {
        if (!IsCarriedValue(config.Get(name), ListIsUtf8(list))) {
            return {"Value of " + name + " is not valid XML text", list, ""};
        }
    }
    if (!allLocated) {
        return {locateError, list, "", true};
    }
    // Every value goes in front of its array's first entry as located in the list as read.
    std::vector<std::pair<std::string::size_type, std::size_t>> places;
    for (std::size_t index = 0; index < names.size(); ++index) {
        places.emplace_back(firstEntries[index], index);
    }
    std::sort(places.begin(), places.end());
    std::string text = list;
    std::vector<std::string::size_type> newEntries(names.size());
    std::vector<std::string::size_type> newPlaces;
    std::string::size_type growth = 0;
    for (const auto& place : places) {
        const std::string insertion = EscapedEntry(config.Get(names[place.second])) + "\n\t\t";
        newEntries[place.second] = place.first + growth;
        newPlaces.push_back(place.first + growth);
        text.insert(place.first + growth, insertion);
        growth += insertion.size();
    }
    // A later run must find every array where this one put its entry.
    for (std::size_t index = 0; index < names.size(); ++index) {
        std::string error;
        if (ArrayEntryOf(text, names[index], error) != newEntries[index]) {
            const std::string::size_type found = text.find(names[index]);
            const std::string::size_type nameEnd =
                found == std::string::npos ? text.size() : found + names[index].size();
            std::size_t hiding = 0;
            for (std::size_t at = 0; at < newPlaces.size(); ++at) {
                if (newPlaces[at] < nameEnd) {
                    hiding = at;
                }
            }
            return {"Value of " + names[places[hiding].second] + " would hide the array of " + names[index],
                    list, "", true};
        }
    }
    return {"", text, UnequalArraysWarning(arrays)};
}

}  // namespace testkit
