#include "app/ReaderListPatch.h"

#include <algorithm>

#include "app/ByteSearch.h"
#include "app/XmlText.h"
#include "yel/Exception.h"

namespace harlowmere {

namespace {

const std::string_view cStringTag = "<string>";
const std::string_view cArrayTag = "<array>";
const std::string_view cArrayEndTag = "</array>";
const std::string_view cEmptyArrayTag = "<array/>";
const std::string_view cKeyTag = "<key>";
const std::string_view cKeyEndTag = "</key>";
const std::string_view cEmptyKeyTag = "<key/>";

std::string StringElement(std::string_view content) {
    std::string element(cStringTag);
    element.append(content.data(), content.size());
    return element + "</string>";
}

/// The offset of the first occurrence of `needle` that begins at or after `from` and ends at
/// or before `to`, or npos.
std::size_t FindBefore(std::string_view text, std::string_view needle, std::size_t from, std::size_t to) {
    return FindBytes(text.substr(0, to), needle, from);
}

/// True when the text from `from` to `to`, which stands between a name and the "<string>"
/// after it, opens an array of that name: an "<array>" that is not closed again, and no key
/// of another name. A key that holds the name lets a mention of it (in a comment) stand
/// right before the key itself.
bool OpensArrayOfName(std::string_view text, std::size_t from, std::size_t to, const std::string& name) {
    if (FindBefore(text, cArrayTag, from, to) == EntryPositions::npos ||
        FindBefore(text, cArrayEndTag, from, to) != EntryPositions::npos ||
        FindBefore(text, cEmptyArrayTag, from, to) != EntryPositions::npos ||
        FindBefore(text, cEmptyKeyTag, from, to) != EntryPositions::npos) {
        return false;
    }
    for (std::size_t key = FindBefore(text, cKeyTag, from, to); key != EntryPositions::npos;
         key = FindBefore(text, cKeyTag, key + 1, to)) {
        const std::size_t content = key + cKeyTag.size();
        const std::size_t keyEnd = FindBefore(text, cKeyEndTag, content, to);
        if (keyEnd == EntryPositions::npos ||
            FindBefore(text, name, content, keyEnd) == EntryPositions::npos) {
            return false;
        }
    }
    return true;
}

/// Where the value for `name` goes: the offset of the first entry of the name's array, or
/// npos with the reason in `refusal`.
std::size_t FindFirstEntry(std::string_view text, const std::string& name, const char*& refusal) {
    const std::size_t found = FindBytes(text, name, 0);
    if (found == EntryPositions::npos) {
        refusal = "Tree[x] not found";
        return EntryPositions::npos;
    }
    const std::size_t firstEntry = FindBytes(text, cStringTag, found + 1);
    if (firstEntry == EntryPositions::npos) {
        refusal = "<string>[x] not found";
        return EntryPositions::npos;
    }
    if (FindBytes(text, cArrayEndTag, found + 1) == EntryPositions::npos) {
        refusal = "</array>[x] not found";
        return EntryPositions::npos;
    }
    const std::size_t nameEnd = found + name.size();
    if (firstEntry < nameEnd || !OpensArrayOfName(text, nameEnd, firstEntry, name)) {
        refusal = "<string>[x] not found";
        return EntryPositions::npos;
    }
    return firstEntry;
}

/// The number of "<string>" entries from the array's first one up to its "</array>".
std::size_t CountEntries(std::string_view text, std::size_t firstEntry) {
    return CountBytesUntil(text, cStringTag, cArrayEndTag, firstEntry);
}

/// "1, 2 and 3": the counts in order, the last two joined by "and".
std::string JoinCounts(const std::vector<std::size_t>& counts) {
    std::string joined;
    for (std::size_t index = 0; index < counts.size(); ++index) {
        if (index > 0) {
            joined += index + 1 == counts.size() ? " and " : ", ";
        }
        joined += std::to_string(counts[index]);
    }
    return joined;
}

}  // namespace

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
        const std::string& value = entries[index].value;
        const std::string escaped = EscapeXmlText(value);
        std::size_t found = FindBytes(text, StringElement(escaped), searchStart);
        if (escaped != value) {
            // Only a raw entry that begins before the escaped one can come first.
            const std::string raw = StringElement(value);
            const std::size_t searchEnd =
                found == EntryPositions::npos ? text.size() : found + raw.size() - 1;
            found = std::min(found, FindBefore(text, raw, searchStart, searchEnd));
        }
        if (found == EntryPositions::npos) {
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
    const bool utf8 = DeclaresUtf8OrNoEncoding(text);
    std::vector<std::string> insertions;
    std::size_t growth = 0;
    for (const ArrayEntry& entry : entries) {
        if (!IsValidXmlText(entry.value, utf8)) {
            throw yel::Exception("Value of " + entry.name + " is not valid XML text");
        }
        insertions.push_back(StringElement(EscapeXmlText(entry.value)) + "\n\t\t");
        growth += insertions.back().size();
    }
    // Room for every insertion at once: growing a list of megabytes would copy it again.
    std::string patched;
    patched.reserve(text.size() + growth);
    patched.assign(text);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (trace) {
            trace(entries[index]);
        }
        const char* refusal = nullptr;
        const std::size_t firstEntry = FindFirstEntry(patched, entries[index].name, refusal);
        if (firstEntry == EntryPositions::npos) {
            throw yel::Exception(refusal);
        }
        patched.insert(firstEntry, insertions[index]);
    }
    return patched;
}

std::string DescribeUnequalArrays(std::string_view text, const std::vector<ArrayEntry>& entries) {
    std::vector<std::size_t> counts;
    for (const ArrayEntry& entry : entries) {
        const char* refusal = nullptr;
        const std::size_t firstEntry = FindFirstEntry(text, entry.name, refusal);
        if (firstEntry == EntryPositions::npos) {
            return std::string();
        }
        counts.push_back(CountEntries(text, firstEntry));
    }
    if (std::all_of(counts.begin(), counts.end(),
                    [&counts](std::size_t count) { return count == counts[0]; })) {
        return std::string();
    }
    return "the arrays of Tree hold " + JoinCounts(counts) + " entries";
}

}  // namespace harlowmere
