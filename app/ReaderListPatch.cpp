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

/// True when the new text holds every name just where the list as read did: no name occurs
/// where an insertion touches it, and no two places stand so close that one name could
/// reach over both. Then a later run finds every array where this one did, without the new
/// text being searched again.
bool NoNameMeetsAnInsertion(std::string_view text, const std::vector<ArrayEntry>& entries,
                            const std::vector<std::pair<std::size_t, std::string>>& insertions) {
    std::size_t longestName = 0;
    for (const ArrayEntry& entry : entries) {
        longestName = std::max(longestName, entry.name.size());
    }
    for (std::size_t index = 0; index < insertions.size(); ++index) {
        const auto& [place, insertion] = insertions[index];
        if (index > 0 && place - insertions[index - 1].first < longestName) {
            return false;
        }
        for (const ArrayEntry& entry : entries) {
            const std::string& name = entry.name;
            if (InsertionSurroundings(text, place, insertion, name.size() - 1).find(name) != npos) {
                return false;
            }
        }
    }
    return true;
}

/// Throws unless a later run locates in `updated` every array where this run put its new
/// entry, at the offsets `newEntries` (one per entry), so that no value put in front of an
/// array hides the name of another. The value blamed is the last insertion, of those at
/// `places` (sorted, as offsets in `updated`), that begins before the end of the name where
/// it would first occur.
void CheckArraysFoundAgain(std::string_view updated, const std::vector<ArrayEntry>& entries,
                           const std::vector<std::size_t>& newEntries,
                           const std::vector<std::pair<std::size_t, std::size_t>>& places) {
    std::vector<ArraySearch> searches;
    searches.reserve(entries.size());
    for (const ArrayEntry& entry : entries) {
        searches.push_back(ArraySearch{entry.name, {}, {}});
    }
    std::vector<ReaderArray> arrays;
    LocateEachArray(updated, searches, arrays);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        const std::string& name = entries[index].name;
        if (index < arrays.size() && arrays[index].firstEntry == newEntries[index]) {
            continue;
        }
        const std::size_t found = FindBytes(updated, name, 0);
        const std::size_t nameEnd = found == npos ? updated.size() : found + name.size();
        std::size_t hiding = places.front().second;
        for (const auto& [offset, entry] : places) {
            if (offset < nameEnd) {
                hiding = entry;
            }
        }
        const std::string& other = entries[hiding].name;
        throw yel::ReasonedException(
            "Value of " + other + " would hide the array of " + name,
            "the new entry of " + other + ", on line " + std::to_string(LineOf(updated, newEntries[hiding])) +
                ", would hold " + name + ", and a later run would take that for the place of its array");
    }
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

EntryPositions FindEntriesInOrder(std::string_view text, const std::vector<ArrayEntry>& entries) {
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
            continue;
        }
        positions.offsets[index] = found;
        searchStart = found;
    }
    return positions;
}

LocatedArrays LocateArrays(std::string_view text, const std::vector<ArrayEntry>& entries) {
    LocatedArrays located;
    std::vector<ArraySearch> searches;
    searches.reserve(entries.size());
    for (const ArrayEntry& entry : entries) {
        searches.push_back(ArraySearch{entry.name, EscapeXmlText(entry.value), entry.value});
    }
    located.refusal = LocateEachArray(text, searches, located.arrays);
    if (located.refusal) {
        return located;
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
    for (const ArrayEntry& entry : entries) {
        if (!IsValidXmlText(entry.value, utf8)) {
            throw yel::Exception("Value of " + entry.name + " is not valid XML text");
        }
    }
    if (!located.AllLocated()) {
        for (std::size_t index = 0; trace && index <= located.arrays.size(); ++index) {
            trace(entries[index]);
        }
        throw yel::ReasonedException(located.refusal->message, located.refusal->cause);
    }
    PatchedList patched;
    patched.text_ = text;
    // Each insertion with the entry it belongs to, in the order they stand in the list.
    std::vector<std::pair<std::size_t, std::size_t>> order;
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (trace) {
            trace(entries[index]);
        }
        order.emplace_back(located.arrays[index].firstEntry, index);
    }
    std::sort(order.begin(), order.end());
    for (const auto& [place, index] : order) {
        patched.insertions_.emplace_back(place,
                                         StringElement(EscapeXmlText(entries[index].value)) + "\n\t\t");
    }
    if (NoNameMeetsAnInsertion(text, entries, patched.insertions_)) {
        return patched;
    }
    // A name may now occur inside or across an inserted entry: the new text is built and
    // searched as a later run would search it.
    std::string& updated = patched.rewritten_;
    updated.reserve(patched.Size());
    std::vector<std::size_t> newEntries(entries.size());
    std::vector<std::pair<std::size_t, std::size_t>> places;
    std::size_t from = 0;
    for (std::size_t at = 0; at < order.size(); ++at) {
        const auto& [place, insertion] = patched.insertions_[at];
        updated.append(text.substr(from, place - from));
        newEntries[order[at].second] = updated.size();
        places.emplace_back(updated.size(), order[at].second);
        updated += insertion;
        from = place;
    }
    updated.append(text.substr(from));
    patched.isRewritten_ = true;
    CheckArraysFoundAgain(updated, entries, newEntries, places);
    return patched;
}

}  // namespace harlowmere
