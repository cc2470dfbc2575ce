#include "app/ReaderListPatch.h"

#include <algorithm>

#include "app/ByteSearch.h"
#include "app/XmlText.h"
#include "yel/Exception.h"

namespace harlowmere {

namespace {

const std::string_view cStringTag = "<string>";
const std::size_t npos = std::string_view::npos;

std::string StringElement(std::string_view content) {
    std::string element(cStringTag);
    element.append(content.data(), content.size());
    return element + "</string>";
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

/// The text around the place where `insertion` goes into `text` at `offset`, as it stands
/// once inserted: with `margin` bytes of the list on either side, so that every occurrence
/// of a name of `margin` + 1 bytes that touches the insertion lies within it.
std::string InsertionSurroundings(std::string_view text, std::size_t offset, const std::string& insertion,
                                  std::size_t margin) {
    const std::size_t start = offset - std::min(offset, margin);
    std::string surroundings(text.substr(start, offset - start));
    surroundings += insertion;
    surroundings.append(text.substr(offset, margin));
    return surroundings;
}

/// True when the insertions can be placed where the arrays were located in the list as
/// read, with the same result as one insertion at a time into the text as the earlier
/// ones left it: no name occurs where an earlier insertion touches it (a value holding a
/// later name), and no two places stand so close that one name could reach over both.
bool PlacesHoldAfterInsertions(std::string_view text, const std::vector<ArrayEntry>& entries,
                               const LocatedArrays& located, const std::vector<std::string>& insertions) {
    std::size_t longestName = 0;
    for (const ArrayEntry& entry : entries) {
        longestName = std::max(longestName, entry.name.size());
    }
    for (std::size_t later = 0; later < entries.size(); ++later) {
        const std::string& name = entries[later].name;
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            const std::size_t place = located.arrays[earlier].firstEntry;
            const std::size_t otherPlace = located.arrays[later].firstEntry;
            if (std::max(place, otherPlace) - std::min(place, otherPlace) < longestName ||
                InsertionSurroundings(text, place, insertions[earlier], name.size() - 1).find(name) != npos) {
                return false;
            }
        }
    }
    return true;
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

EntryPositions FindEntriesInOrder(std::string_view text, const std::vector<ArrayEntry>& entries,
                                  bool stopAtFirstMiss) {
    EntryPositions positions;
    positions.offsets.assign(entries.size(), npos);
    std::size_t searchStart = 0;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const std::string& value = entries[index].value;
        const std::string escaped = EscapeXmlText(value);
        std::size_t found = FindBytes(text, StringElement(escaped), searchStart);
        if (escaped != value) {
            // Only a raw entry that begins before the escaped one can come first.
            const std::string raw = StringElement(value);
            const std::size_t searchEnd = found == npos ? text.size() : found + raw.size() - 1;
            found = std::min(found, FindBytesBefore(text, raw, searchStart, searchEnd));
        }
        if (found == npos) {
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

LocatedArrays LocateArrays(std::string_view text, const std::vector<ArrayEntry>& entries) {
    LocatedArrays located;
    for (const ArrayEntry& entry : entries) {
        ReaderArray array;
        if (!LocateArray(text, entry.name, EscapeXmlText(entry.value), entry.value, array, located.refusal)) {
            return located;
        }
        located.arrays.push_back(std::move(array));
    }
    for (std::size_t later = 0; later < entries.size(); ++later) {
        for (std::size_t earlier = 0; earlier < later; ++earlier) {
            if (located.arrays[earlier].firstEntry == located.arrays[later].firstEntry) {
                throw yel::Exception("Tree names the array of " + entries[earlier].name + " twice");
            }
        }
    }
    return located;
}

std::size_t RegisteredIndex(const LocatedArrays& located) {
    if (!located.AllLocated() || located.arrays.empty()) {
        return npos;
    }
    for (const std::size_t index : located.arrays.front().matches) {
        const bool everywhere =
            std::all_of(located.arrays.begin() + 1, located.arrays.end(), [index](const ReaderArray& array) {
                return std::binary_search(array.matches.begin(), array.matches.end(), index);
            });
        if (everywhere) {
            return index;
        }
    }
    return npos;
}

std::string DescribeUnequalArrays(const LocatedArrays& located) {
    if (!located.AllLocated()) {
        return std::string();
    }
    std::vector<std::size_t> counts;
    for (const ReaderArray& array : located.arrays) {
        counts.push_back(array.entryCount);
    }
    if (std::all_of(counts.begin(), counts.end(),
                    [&counts](std::size_t count) { return count == counts[0]; })) {
        return std::string();
    }
    return "the arrays of Tree hold " + JoinCounts(counts) + " entries";
}

yel::ContentPieces PatchedList::Pieces() const {
    if (isRewritten_) {
        return {rewritten_};
    }
    yel::ContentPieces pieces;
    std::size_t from = 0;
    for (const auto& insertion : insertions_) {
        pieces.push_back(text_.substr(from, insertion.first - from));
        pieces.push_back(insertion.second);
        from = insertion.first;
    }
    pieces.push_back(text_.substr(from));
    return pieces;
}

std::size_t PatchedList::Size() const {
    if (isRewritten_) {
        return rewritten_.size();
    }
    std::size_t size = text_.size();
    for (const auto& insertion : insertions_) {
        size += insertion.second.size();
    }
    return size;
}

PatchedList InsertEntries(std::string_view text, const std::vector<ArrayEntry>& entries,
                          const LocatedArrays& located, const InsertTrace& trace) {
    const bool utf8 = DeclaresUtf8OrNoEncoding(text);
    std::vector<std::string> insertions;
    for (const ArrayEntry& entry : entries) {
        if (!IsValidXmlText(entry.value, utf8)) {
            throw yel::Exception("Value of " + entry.name + " is not valid XML text");
        }
        insertions.push_back(StringElement(EscapeXmlText(entry.value)) + "\n\t\t");
    }
    PatchedList patched;
    patched.text_ = text;
    if (located.AllLocated() && PlacesHoldAfterInsertions(text, entries, located, insertions)) {
        for (std::size_t index = 0; index < entries.size(); ++index) {
            if (trace) {
                trace(entries[index]);
            }
            patched.insertions_.emplace_back(located.arrays[index].firstEntry, std::move(insertions[index]));
        }
        std::sort(patched.insertions_.begin(), patched.insertions_.end(),
                  [](const auto& one, const auto& other) { return one.first < other.first; });
        return patched;
    }
    // Each search sees the text as the earlier insertions left it.
    patched.isRewritten_ = true;
    std::string& rewritten = patched.rewritten_;
    std::size_t growth = 0;
    for (const std::string& insertion : insertions) {
        growth += insertion.size();
    }
    rewritten.reserve(text.size() + growth);
    rewritten.assign(text);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (trace) {
            trace(entries[index]);
        }
        ReaderArray array;
        const char* refusal = nullptr;
        if (!LocateArray(rewritten, entries[index].name, {}, {}, array, refusal)) {
            throw yel::Exception(refusal);
        }
        rewritten.insert(array.firstEntry, insertions[index]);
    }
    return patched;
}

}  // namespace harlowmere
