// The in-memory counterparts of the configuration file's reader and writer.
#include "yel/Properties.h"

#include <boost/algorithm/string/replace.hpp>
#include <boost/tokenizer.hpp>

#include "yel/Exception.h"

namespace yel {

void Properties::Parse(const std::string& text) {
    Clear();
    incomplete = false;

    std::string lines = text;
    boost::algorithm::replace_all(lines, "\r", "");
    // The line feed is the only delimiter and is not returned; empty pieces are dropped,
    // so a line takes its rank among the non-empty lines as its number.
    typedef boost::tokenizer<boost::char_delimiters_separator<char>> LineTokenizer;
    const LineTokenizer pieces(lines, boost::char_delimiters_separator<char>(false, "", "\n"));
    std::uint64_t number = 0;
    for (const std::string& line : pieces) {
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
        if (!record.name.empty() && record.name[0] == '\n') {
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
