// The edit that registers a reader: the driver's property list as text in, the text with
// one new first entry in each configured array out. No XML parsing: plain substring search.
// Nothing here prints: the caller traces what it is told.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

/// One array to extend: the key under which it stands in the list and the value to add.
struct ArrayEntry {
    std::string name;
    std::string value;
};

/// `value` as character data of the list: '&' as "&amp;" and '<' as "&lt;".
std::string EscapeXmlText(const std::string& value);

/// What the already-updated test found: for each entry, in list order, the offset at which
/// its "<string>value</string>" stands, or npos when it was missed or not searched.
struct EntryPositions {
    static constexpr std::size_t npos = std::string_view::npos;
    std::vector<std::size_t> offsets;
    /// True when every entry was found, each at or behind the previous one.
    bool AllFound() const;
};

/// Searches every entry's element in `text`, each at or behind the previous one found. With
/// `stopAtFirstMiss` the entries after the first miss are not searched, which changes the
/// answer of AllFound but not the offsets found before the miss.
EntryPositions IsAlreadyUpdated(std::string_view text, const std::vector<ArrayEntry>& entries,
                                bool stopAtFirstMiss);

/// Called with each entry just before its value is inserted, for the caller's trace.
using InsertTrace = std::function<void(const ArrayEntry&)>;

/// `text` with each value, in list order, put in front of the first "<string>" behind the
/// first occurrence of its name, taking over that entry's indentation. Each search sees the
/// earlier insertions. Throws yel::Exception "Tree[x] not found", "<string>[x] not found"
/// (also when the array closes before its first entry) or "</array>[x] not found".
std::string InsertEntries(std::string_view text, const std::vector<ArrayEntry>& entries,
                          const InsertTrace& trace = {});

/// Empty when the arrays named by `entries` hold equally many entries in `text`; otherwise
/// the warning to give, e.g. "the arrays of Tree hold 642, 642 and 641 entries".
std::string DescribeUnequalArrays(std::string_view text, const std::vector<ArrayEntry>& entries);
