// The in-memory counterparts of the configuration file's reader and writer.
#include "yel/Properties.h"

#include <algorithm>
#include <string_view>

#include "yel/Exception.h"

namespace yel {

namespace {

// The working buffer is taken at once at a size that glibc's malloc serves from its large
// bins. Such a request first merges the small blocks that a map dropped earlier left free,
// so the new records are cut from whole memory in the order they are made, instead of
// from those blocks in the scattered order of their release: without it, building a map
// of 100,000 lines right after dropping one took three times as long. The file reader's
// stream buffer has the same effect there.
const std::size_t cWorkingBufferSize = 4096;

// Puts into `line` the next line of `text` from `start` on and moves `start` past it;
// false when no line is left. Lines are cut at line feeds, carriage returns are removed
// wherever they stand, and the pieces left empty are dropped, so a line's number is its
// rank among the non-empty lines: the cut of Boost Tokenizer's char_delimiters_separator
// over the text without its carriage returns. A line is a view into the text; only a line
// that holds a carriage return is copied, without it, into `withoutReturns`.
bool NextLine(std::string_view text, std::string_view::size_type& start, std::string& withoutReturns,
              std::string_view& line) {
    while (start < text.size()) {
        std::string_view::size_type end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        line = text.substr(start, end - start);
        start = end + 1;
        if (line.find('\r') != std::string_view::npos) {
            withoutReturns.assign(line);
            withoutReturns.erase(std::remove(withoutReturns.begin(), withoutReturns.end(), '\r'),
                                 withoutReturns.end());
            line = withoutReturns;
        }
        if (!line.empty()) {
            return true;
        }
    }
    return false;
}

}  // namespace

void Properties::Parse(const std::string& text) {
    StartReading();
    std::string withoutReturns;
    withoutReturns.reserve(cWorkingBufferSize);
    LineReader lines;
    std::string_view line;
    std::string_view::size_type start = 0;
    std::uint64_t number = 0;
    while (NextLine(text, start, withoutReturns, line)) {
        ++number;
        if (!lines.Add(line, number)) {
            // The map keeps the lines before this one.
            lines.FileInto(properties);
            // The message holds two blanks before "in"; callers match it as it stands.
            throw Exception("Properties: wrong data in config data  in line " + std::to_string(number));
        }
    }
    lines.FileInto(properties);
    incomplete = false;
}

std::string Properties::GetAsDataFile() const {
    std::string text;
    for (const PropertyMap::value_type& entry : properties) {
        const Property& record = *entry.second;
        // Blank and comment-only lines are no properties and have no name=value form.
        if (IsLineRecord(record)) {
            continue;
        }
        text += record.name;
        text += '=';
        text += record.value;
        text += '\n';
    }
    return text;
}

}  // namespace yel
