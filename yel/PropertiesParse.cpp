// The in-memory counterparts of the configuration file's reader and writer.
#include "yel/Properties.h"

#include <algorithm>

#include "yel/Exception.h"

namespace yel {

namespace {

// Puts into `line` the next line of `text` from `start` on and moves `start` past it;
// false when no line is left. Lines are cut at line feeds, carriage returns are removed
// wherever they stand, and the pieces left empty are dropped, so a line's number is its
// rank among the non-empty lines. This is the cut of Boost Tokenizer's
// char_delimiters_separator over the text without its carriage returns, done into one
// reused buffer: the tokenizer builds a new string byte by byte for every line, which
// made it eight times slower than the rest of the cut on a long text.
bool NextLine(const std::string& text, std::string::size_type& start, std::string& line) {
    while (start < text.size()) {
        std::string::size_type end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        line.assign(text, start, end - start);
        line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
        start = end + 1;
        if (!line.empty()) {
            return true;
        }
    }
    return false;
}

}  // namespace

void Properties::Parse(const std::string& text) {
    Clear();
    std::string line;
    std::string::size_type start = 0;
    std::uint64_t number = 0;
    while (NextLine(text, start, line)) {
        ++number;
        const PropertyPtr record = InterpretLine(line, number);
        if (!record) {
            // The map holds only the lines before this one.
            incomplete = true;
            // The message holds two blanks before "in"; callers match it as it stands.
            throw Exception("Properties: wrong data in config data  in line " + std::to_string(number));
        }
        PutProperty(record);
    }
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
