#include "app/XmlText.h"

#include <boost/algorithm/string/predicate.hpp>

#include <cstddef>
#include <cstdint>

namespace harlowmere {

namespace {

// Used for numeric references, and wider than the test of raw bytes: "&#10;" is a good reference,
// while a raw newline in a value is refused.
bool IsXmlChar(std::uint32_t code) {
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// Gives -1 for a character that is no digit in `base`, which ends the caller's loop.
int DigitValue(char c, int base) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (base == 16 && c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (base == 16 && c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

/// The length of "&#…;" or "&#x…;" at the start of `text` when it names a character XML
/// allows, else 0.
std::size_t CharacterReferenceLength(std::string_view text) {
    // The caller has seen "&#". Only a small x opens the hexadecimal form; in "&#X41;" the X
    // counts as a missing digit and the result is 0.
    const bool hex = text.size() > 2 && text[2] == 'x';
    const int base = hex ? 16 : 10;
    std::size_t at = hex ? 3 : 2;
    const std::size_t firstDigit = at;
    std::uint32_t code = 0;
    for (; at < text.size() && DigitValue(text[at], base) >= 0; ++at) {
        // Beyond the last code point every further digit keeps the value out of range.
        if (code <= 0x10FFFF) {
            // Cannot overflow: the largest result is 0x10FFFF * 16 + 15 = 0x110FFFFF, which fits
            // 32 bits.
            code = code * base + static_cast<std::uint32_t>(DigitValue(text[at], base));
        }
    }
    // For "&#xE9;" the loop stops at the semicolon, index 5, with code 0xE9, and the length is 6.
    if (at == firstDigit || at == text.size() || text[at] != ';' || !IsXmlChar(code)) {
        return 0;
    }
    return at + 1;
}

/// The length of the well-formed reference at the start of `text` (which begins with '&'),
/// or 0 when that '&' begins none.
std::size_t ReferenceLength(std::string_view text) {
    // The entities XML predefines. Another name, as in "&nbsp;", is no reference here, so its
    // ampersand gets escaped.
    static const std::string_view cEntities[] = {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"};
    for (const std::string_view entity : cEntities) {
        if (text.substr(0, entity.size()) == entity) {
            return entity.size();
        }
    }
    return text.size() > 1 && text[1] == '#' ? CharacterReferenceLength(text) : 0;
}

/// Decodes the multi-byte UTF-8 sequence at the start of `text` into `code`; returns its
/// length, or 0 when the bytes there are no well-formed sequence.
std::size_t DecodeUtf8(std::string_view text, std::uint32_t& code) {
    const auto byte = [&text](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    std::uint32_t smallest = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and 0x80 to 0xBF only continue a sequence.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, smallest = 0x80, code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, smallest = 0x800, code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, smallest = 0x10000, code = lead & 0x07;
    } else {
        return 0;
    }
    if (text.size() < length) {
        return 0;
    }
    for (std::size_t index = 1; index < length; ++index) {
        if ((byte(index) & 0xC0) != 0x80) {
            return 0;
        }
        // Each further byte adds six bits: C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
        code = code << 6 | (byte(index) & 0x3F);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // `smallest` refuses overlong forms such as E0 80 80, and the upper limit refuses F4 90 80 80,
    // which would be 0x110000.
    return code < smallest || surrogate || code > 0x10FFFF ? 0 : length;
}

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

/// The value of the pseudo-attribute `name` in the declaration `text`, or empty when it is
/// not there or not quoted.
std::string_view DeclarationValue(std::string_view text, std::string_view name) {
    std::size_t at = text.find(name);
    if (at == std::string_view::npos) {
        return {};
    }
    at += name.size();
    while (at < text.size() && IsXmlSpace(text[at])) {
        ++at;
    }
    if (at == text.size() || text[at] != '=') {
        return {};
    }
    // The first step passes the "=" itself, the others the space behind it.
    do {
        ++at;
    } while (at < text.size() && IsXmlSpace(text[at]));
    if (at == text.size() || (text[at] != '"' && text[at] != '\'')) {
        return {};
    }
    // Only the kind of quote that opened the value closes it.
    const std::size_t end = text.find(text[at], at + 1);
    return end == std::string_view::npos ? std::string_view() : text.substr(at + 1, end - at - 1);
}

}  // namespace

std::string EscapeXmlText(std::string_view value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (std::size_t at = 0; at < value.size(); ++at) {
        const char c = value[at];
        if (c == '&') {
            const std::size_t reference = ReferenceLength(value.substr(at));
            if (reference == 0) {
                escaped += "&amp;";
            } else {
                escaped.append(value, at, reference);
                // The loop's own increment makes up the last byte of the reference.
                at += reference - 1;
            }
        } else if (c == '<') {
            // Text may not contain "]]>", so a ">" is escaped behind "]]" and kept elsewhere.
            escaped += "&lt;";
        } else if (c == '>' && at >= 2 && value.compare(at - 2, 2, "]]") == 0) {
            escaped += "&gt;";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

bool DeclaresUtf8OrNoEncoding(std::string_view list) {
    const std::string_view byteOrderMark = "\xEF\xBB\xBF";
    if (list.substr(0, byteOrderMark.size()) == byteOrderMark) {
        list.remove_prefix(byteOrderMark.size());
    }
    const std::string_view opening = "<?xml";
    // The space tells the declaration from other instructions such as "<?xml-stylesheet".
    if (list.substr(0, opening.size()) != opening || list.size() == opening.size() ||
        !IsXmlSpace(list[opening.size()])) {
        return true;
    }
    const std::string_view declaration = list.substr(0, list.find("?>"));
    const std::string_view encoding = DeclarationValue(declaration, "encoding");
    return encoding.empty() || boost::algorithm::iequals(encoding, "UTF-8");
}

std::string DescribeUneditableList(std::string_view list, const std::string& path) {
    if (list.substr(0, 6) == "bplist") {
        return path + " is a binary property list; convert it to XML first (plutil -convert xml1 " + path +
               ")";
    }
    const std::string_view head = list.substr(0, 4);
    const bool utf16Mark = head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF";
    if (utf16Mark || head.find('\0') != std::string_view::npos) {
        return path + " is not UTF-8 text; convert it to UTF-8 first";
    }
    return std::string();
}

bool IsValidXmlText(std::string_view value, bool utf8) {
    for (std::size_t at = 0; at < value.size();) {
        const unsigned char c = static_cast<unsigned char>(value[at]);
        // Stricter than XML, which also allows line feed and carriage return: of the control
        // characters below 0x20 only the tab passes.
        if (c < 0x20 && c != '\t') {
            return false;
        }
        // Without UTF-8, bytes from 0x80 up pass undecoded, such as the 0xE9 of a Latin-1 value.
        if (!utf8 || c < 0x80) {
            ++at;
            continue;
        }
        std::uint32_t code = 0;
        const std::size_t length = DecodeUtf8(value.substr(at), code);
        // Surrogates have already failed in decoding, which leaves these two code points for XML
        // to exclude.
        if (length == 0 || code == 0xFFFE || code == 0xFFFF) {
            return false;
        }
        at += length;
    }
    return true;
}

}  // namespace harlowmere
