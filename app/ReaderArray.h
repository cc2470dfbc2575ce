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

/// An array to locate: its name, and the value whose entries are noted, as an entry holds
/// it escaped and as an earlier edit may have left it raw.
struct ArraySearch {
    std::string name;
    std::string value;
    std::string rawValue;
};

/// Locates the array of each search's name in `text`, in the order given, up to the first
/// that is refused: `arrays` gets one array for each search before it, and its refusal is
/// returned. An array of a name is the first "<string>" behind the first occurrence of the
/// name, which must open the first entry of an array of that name (between the two stand an
/// "<array>", no "</array>", "<array/>" or "<key/>", only keys that hold the name, no other
/// element between the last key and the "<array>", and between the "<array>" and the
/// "<string>" nothing but comments and processing instructions, none of them holding it),
/// and some "</array>" behind the name; and the name must lead to one array only: no second
/// key outside comments whose text is the name (besides a longer key that holds the name
/// where it first occurs). Its entries are walked up to the array's "</array>", noting those
/// whose text is the search's `value` or `rawValue`. The refusals, in this order: "Tree[x]
/// not found", "<string>[x] not found" where no "<string>" follows, "</array>[x] not found",
/// "The list has more than one array named NAME", and "<string>[x] not found" where the
/// "<string>" is not the first entry of the name's array.
std::optional<ArrayRefusal> LocateEachArray(std::string_view text, const std::vector<ArraySearch>& searches,
                                            std::vector<ReaderArray>& arrays);

/// The line, counted from 1, on which the byte at `offset` of `text` stands.
std::size_t LineOf(std::string_view text, std::size_t offset);

}  // namespace harlowmere
