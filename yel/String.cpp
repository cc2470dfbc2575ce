#include "yel/String.h"

#include <locale>

#include <boost/algorithm/string/case_conv.hpp>
#include <boost/tokenizer.hpp>

namespace yel {

namespace {

struct SizeSuffix {
    const char* text;
    std::uint64_t multiplier;
};

// Only the very end of a value is compared, after lowering it.
const SizeSuffix cSizeSuffixes[] = {
    {"kb", 1ULL << 10}, {"mb", 1ULL << 20}, {"gb", 1ULL << 30},
    {"k", 1ULL << 10},  {"m", 1ULL << 20},  {"g", 1ULL << 30},
};

// Classification in the classic locale whatever the global one is, so that bytes from
// 0x80 up never count as printable.
bool AreBytesPrintable(const char* begin, const char* end) {
    if (begin == end) {
        return false;
    }
    const std::ctype<char>& classes = std::use_facet<std::ctype<char>>(std::locale::classic());
    return classes.scan_not(std::ctype_base::print, begin, end) == end;
}

}  // namespace

namespace String {

std::uint64_t Split(const std::string& text, const std::string& separators,
                    std::vector<std::string>& tokens) {
    typedef boost::tokenizer<boost::char_separator<char>> Tokenizer;
    const boost::char_separator<char> separator(separators.c_str());
    const Tokenizer pieces(text, separator);
    const std::size_t before = tokens.size();
    tokens.insert(tokens.end(), pieces.begin(), pieces.end());
    return tokens.size() - before;
}

std::uint64_t ExtractMultiplier(std::string& value) {
    for (const SizeSuffix& suffix : cSizeSuffixes) {
        const std::size_t length = std::char_traits<char>::length(suffix.text);
        if (value.size() >= length &&
            boost::algorithm::to_lower_copy(value.substr(value.size() - length)) == suffix.text) {
            value.erase(value.size() - length);
            return suffix.multiplier;
        }
    }
    return 1;
}

}  // namespace String

bool IsStringPrintable(const std::string& text) {
    return AreBytesPrintable(text.data(), text.data() + text.size());
}

bool IsBufferPrintable(const quan::Buffer& buffer) {
    const char* begin = reinterpret_cast<const char*>(buffer.data);
    return AreBytesPrintable(begin, begin + buffer.size);
}

}  // namespace yel
