// One named array of the driver's list, found by plain substring search as the insertion
// finds it, and its entries walked as an XML parser counts them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace harlowmere {

/// The array of a name as it stands in the text it was located in.
struct ReaderArray {
    /// The first occurrence of the name.
    std::size_t nameAt = 0;
    /// The first "<string>" behind it, which opens the array's first entry: the place
    /// where a new entry goes.
    std::size_t firstEntry = 0;
    /// The number of entries, counted as an XML parser counts them: comments skipped, an
    /// empty "<string/>" one entry.
    std::size_t entryCount = 0;
    /// The indices (from 0, ascending) of the entries that hold the value looked for.
    std::vector<std::size_t> matches;
};

/// Locates the array of `name` in `text`: the first "<string>" behind the first occurrence
/// of the name, which must open the first entry of an array of that name (between the two
/// stand an "<array>", no "</array>", "<array/>" or "<key/>", only keys that hold the name,
/// and after the "<array>" neither an empty entry nor an open comment), and some
/// "</array>" behind the name. Then walks the entries up to the array's "</array>", noting
/// those whose text is `value` or `rawValue`. False with the reason in `refusal`:
/// "Tree[x] not found", "<string>[x] not found" or "</array>[x] not found".
bool LocateArray(std::string_view text, const std::string& name, std::string_view value,
                 std::string_view rawValue, ReaderArray& array, const char*& refusal);

}  // namespace harlowmere
