#include "app/ReaderListPatch.h"

#include "app/ByteSearch.h"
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

bool EntryPositions::AllFound() const {
    for (const std::size_t offset : offsets) {
        if (offset == npos) {
            return false;
        }
    }
    return true;
}

EntryPositions IsAlreadyUpdated(std::string_view text, const std::vector<ArrayEntry>& entries,
                                bool stopAtFirstMiss) {
    EntryPositions positions;
    positions.offsets.assign(entries.size(), EntryPositions::npos);
    std::size_t searchStart = 0;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const std::size_t found = FindBytes(text, StringElement(entries[index].value), searchStart);
        if (found == std::string_view::npos) {
            if (stopAtFirstMiss) {
                break;
            }
            continue;
        }
        positions.offsets[index] = found;
        searchStart = found;
    }
    return positions;
}

std::string InsertEntries(std::string_view text, const std::vector<ArrayEntry>& entries,
                          const InsertTrace& trace) {
    std::string patched(text);
    for (const ArrayEntry& entry : entries) {
        if (trace) {
            trace(entry);
        }
        const std::size_t name = FindBytes(patched, entry.name, 0);
        if (name == std::string_view::npos) {
            throw yel::Exception("Tree[x] not found");
        }
        const std::size_t firstEntry = FindBytes(patched, kStringTag, name + 1);
        if (firstEntry == std::string_view::npos) {
            throw yel::Exception("<string>[x] not found");
        }
        const std::size_t arrayEnd = FindBytes(patched, kArrayEndTag, name + 1);
        if (arrayEnd == std::string_view::npos) {
            throw yel::Exception("</array>[x] not found");
        }
        // An array that closes before the first entry has none: that entry belongs to a
        // later key, and inserting there would extend the wrong array.
        if (arrayEnd < firstEntry) {
            throw yel::Exception("<string>[x] not found");
        }
        patched.insert(firstEntry, StringElement(entry.value) + "\n\t\t");
    }
    return patched;
}

std::string DescribeUnequalArrays(std::string_view, const std::vector<ArrayEntry>&) { return std::string(); }
