// The edit that registers a reader: the driver's property list as text in, the text with
// one new first entry in each configured array out. No XML parsing: plain substring search.
// Nothing here prints: the caller traces what it is told.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace harlowmere {

/// One array to extend: the key under which it stands in the list and the value to add.
struct ArrayEntry {
    std::string name;
    std::string value;
};

/// What the already-updated test found: for each entry, in list order, the offset at which
/// its "<string>value</string>" stands, or npos when it was missed or not searched.
struct EntryPositions {
    static constexpr std::size_t npos = std::string_view::npos;
    std::vector<std::size_t> offsets;
    /// True when every entry was found, each at or behind the previous one.
    bool AllFound() const;
};

/// Searches every entry's element in `text`, each at or behind the previous one found. An
/// element counts in its escaped form (EscapeXmlText) and, where that differs, as the raw
/// value, which is how lists updated before values were escaped hold it; the earlier of the
/// two counts. With `stopAtFirstMiss` the entries after the first miss are not searched,
/// which changes the answer of AllFound but not the offsets found before the miss.
EntryPositions IsAlreadyUpdated(std::string_view text, const std::vector<ArrayEntry>& entries,
                                bool stopAtFirstMiss);

/// Called with each entry just before its value is inserted, for the caller's trace.
using InsertTrace = std::function<void(const ArrayEntry&)>;

/// `text` with each value, escaped, in list order, put in front of the first "<string>"
/// behind the first occurrence of its name, taking over that entry's indentation. Each search
/// sees the earlier insertions. That "<string>" must open the array of the name: between
/// the name and it stand an "<array>", no "</array>" or "<array/>", and only keys that hold
/// the name (as when the name is mentioned in a comment right before its own key).
/// Throws yel::Exception, before anything is inserted, "Value of NAME is not valid XML text"
/// for the first value IsValidXmlText refuses (as UTF-8 when DeclaresUtf8OrNoEncoding);
/// then, per name, "Tree[x] not found", "<string>[x] not found" (also when that "<string>"
/// is not the first entry of the name's array) or "</array>[x] not found".
std::string InsertEntries(std::string_view text, const std::vector<ArrayEntry>& entries,
                          const InsertTrace& trace = {});

/// Empty when the arrays named by `entries`, found as InsertEntries finds them, hold equally
/// many "<string>" entries in `text` (or when one is not found); otherwise the warning to
/// give, e.g. "the arrays of Tree hold 642, 642 and 641 entries".
std::string DescribeUnequalArrays(std::string_view text, const std::vector<ArrayEntry>& entries);

}  // namespace harlowmere
