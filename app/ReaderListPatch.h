// The edit that registers a reader: the driver's property list as text in, the text with
// one new first entry in each configured array out. No XML parsing: plain substring search.
// Nothing here prints: the caller traces what it is told.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/ReaderArray.h"
#include "yel/file/FileWrite.h"

namespace harlowmere {

/// One array to extend: the key under which it stands in the list and the value to add.
struct ArrayEntry {
    std::string name;
    std::string value;
};

/// What the search for the entries in list order found, for the verbose trace: for each
/// entry, the offset at which its "<string>value</string>" stands, or npos when it was missed.
struct EntryPositions {
    static constexpr std::size_t npos = std::string_view::npos;
    std::vector<std::size_t> offsets;
    /// True when every entry was found, each at or behind the previous one.
    bool AllFound() const;
};

/// Searches every entry's element in `text`, each at or behind the previous one found,
/// wherever it stands (also in another array, or as another reader's value). An element
/// counts in its escaped form (EscapeXmlText) and, where that differs, as the raw value,
/// which is how lists updated before values were escaped hold it; the earlier of the two
/// counts. It tells no more than where the values stand: whether the reader is registered
/// is RegisteredIndex's answer.
EntryPositions FindEntriesInOrder(std::string_view text, const std::vector<ArrayEntry>& entries);

/// The arrays of the entries, each located once in the list as read (LocateEachArray), with
/// the entries that hold each one's value.
struct LocatedArrays {
    /// One per entry, in list order, up to the first that could not be located.
    std::vector<ReaderArray> arrays;
    /// Why the first array that could not be located was refused; empty when all were.
    std::optional<ArrayRefusal> refusal;
    bool AllLocated() const { return !refusal; }
};

/// Locates the array of every entry in `text`. When all are located and two entries lead to
/// one array (a name listed twice, or a name first found inside another's key), throws
/// yel::Exception "Tree names the array of NAME twice" with the earlier entry's name: each
/// array can take only one new entry at the front.
LocatedArrays LocateArrays(std::string_view text, const std::vector<ArrayEntry>& entries);

/// The first index at which every located array holds its entry's value, or npos.
std::size_t RegisteredIndex(const LocatedArrays& located);

/// Empty when the located arrays hold equally many entries (or when one is not located);
/// otherwise the warning to give, e.g. "the arrays of Tree hold 642, 642 and 641 entries".
std::string DescribeUnequalArrays(const LocatedArrays& located);

/// The list with the new entries, as the pieces to write one after the other: slices of
/// the text it was made from and the inserted strings, which it owns.
class PatchedList {
public:
    /// The pieces, for as long as this object and the text it was made from live.
    yel::ContentPieces Pieces() const;
    std::size_t Size() const;

private:
    friend PatchedList InsertEntries(std::string_view, const std::vector<ArrayEntry>&, const LocatedArrays&,
                                     const std::function<void(const ArrayEntry&)>&);
    std::string_view text_;
    /// The original offset of each insertion with its text, in the order they stand.
    std::vector<std::pair<std::size_t, std::string>> insertions_;
    /// The whole new text, where it had to be built to be checked.
    std::string rewritten_;
    bool isRewritten_ = false;
};

/// Called with each entry just before its value is inserted, for the caller's trace.
using InsertTrace = std::function<void(const ArrayEntry&)>;

/// `text` with each value, escaped, put in front of the first "<string>" of its array as
/// LocateArrays found it in `text`, taking over that entry's indentation. Throws, before
/// anything is inserted, yel::Exception "Value of NAME is not valid XML text" for the first
/// value IsValidXmlText refuses (as UTF-8 when DeclaresUtf8OrNoEncoding); then, where an
/// array was not located, yel::ReasonedException with the refusal of LocateEachArray and its
/// cause, once every entry up to that one was traced. And the new text must lead a later
/// run to the same arrays: where a name would first occur elsewhere than before its own
/// array (inside a value put in front of it), throws yel::ReasonedException "Value of NAME
/// would hide the array of OTHER".
PatchedList InsertEntries(std::string_view text, const std::vector<ArrayEntry>& entries,
                          const LocatedArrays& located, const InsertTrace& trace = {});

}  // namespace harlowmere
