// One named array of the driver's list, found by plain substring search as the insertion
// finds it, and its entries walked as an XML parser counts them.
#pragma once

#include <cstddef>
#include <optional>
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
    /// The number of entries, counted as an XML parser counts them: every element the array
    /// holds is one ("<string/>", "<string >…</string>", "<integer>…", a nested array or
    /// dictionary with all it holds), comments are skipped.
    std::size_t entryCount = 0;
    /// The indices (from 0, ascending) of the <string> entries whose text is the value
    /// looked for.
    std::vector<std::size_t> matches;
};

/// Why a name's array cannot take a new first entry: the text of the refusal, and its
/// cause in words, naming the array and the lines of the list concerned.
struct ArrayRefusal {
    std::string message;
    std::string cause;
};

/// Locates the array of `name` in `text`: the first "<string>" behind the first occurrence
/// of the name, which must open the first entry of an array of that name (between the two
/// stand an "<array>", no "</array>", "<array/>" or "<key/>", only keys that hold the name,
/// no other element between the last key and the "<array>", and between the "<array>" and
/// the "<string>" nothing but comments and processing instructions, none of them holding
/// it), and some "</array>" behind the name; and the name must lead to one array only: no
/// second key outside comments whose text is the name (besides a longer key that holds the
/// name where it first occurs). Then walks the entries up to the array's "</array>", noting
/// those whose text is `value` or `rawValue`. The refusals, in this order: "Tree[x] not
/// found", "<string>[x] not found", "</array>[x] not found", "<string>[x] not found" and
/// "The list has more than one array named NAME".
std::optional<ArrayRefusal> LocateArray(std::string_view text, const std::string& name,
                                        std::string_view value, std::string_view rawValue,
                                        ReaderArray& array);

/// The line, counted from 1, on which the byte at `offset` of `text` stands.
std::size_t LineOf(std::string_view text, std::size_t offset);

}  // namespace harlowmere
