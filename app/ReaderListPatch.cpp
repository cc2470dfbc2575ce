#include "app/ReaderListPatch.h"

#include "app/ByteSearch.h"
#include "app/Log.h"
#include "yel/Exception.h"

namespace {

const std::string_view kStringTag = "<string>";
const std::string_view kArrayEndTag = "</array>";

std::string StringElement(const std::string& value) {
    return std::string(kStringTag) + EscapeXmlText(value) + "</string>";
}

}  // namespace

std::string EscapeXmlText(const std::string& value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (const char c : value) {
        if (c == '&') {
            escaped += "&amp;";
        } else if (c == '<') {
            escaped += "&lt;";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

bool IsAlreadyUpdated(std::string_view text, const std::vector<ArrayEntry>& entries) {
    bool allFound = true;
    std::size_t searchStart = 0;
    for (const ArrayEntry& entry : entries) {
        // Once an entry is missing the answer is no; the searches after it only serve the
        // trace, and each would scan the rest of the list.
        if (!allFound && !verboseMode) {
            break;
        }
        const std::size_t found = FindBytes(text, StringElement(entry.value), searchStart);
        if (found == std::string_view::npos) {
            allFound = false;
            continue;
        }
        log("Found \"%s\" at position %ld", entry.name.c_str(), static_cast<long>(found));
        searchStart = found;
    }
    return allFound;
}

std::string InsertEntries(std::string_view text, const std::vector<ArrayEntry>& entries) {
    SplicedText patched(text);
    InsertEntries(patched, entries);
    return patched.Assemble();
}

void InsertEntries(SplicedText& patched, const std::vector<ArrayEntry>& entries) {
    for (const ArrayEntry& entry : entries) {
        log("Searching to insert \"%s\"", entry.value.c_str());
        const std::size_t name = patched.Find(entry.name, 0);
        if (name == SplicedText::npos) {
            throw yel::Exception("Tree[x] not found");
        }
        const std::size_t firstEntry = patched.Find(kStringTag, name + 1);
        if (firstEntry == SplicedText::npos) {
            throw yel::Exception("<string>[x] not found");
        }
        const std::size_t arrayEnd = patched.Find(kArrayEndTag, name + 1);
        if (arrayEnd == SplicedText::npos) {
            throw yel::Exception("</array>[x] not found");
        }
        // An array that closes before the first entry has none: that entry belongs to a
        // later key, and inserting there would extend the wrong array.
        if (arrayEnd < firstEntry) {
            throw yel::Exception("<string>[x] not found");
        }
        patched.Insert(firstEntry, StringElement(entry.value) + "\n\t\t");
    }
}
