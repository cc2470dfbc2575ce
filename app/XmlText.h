// How a configured value becomes character data of the driver's list, and which values the
// list can carry at all: an XML parser rejects the whole list for one bad character, and the
// driver then supports no reader.
#pragma once

#include <string>
#include <string_view>

namespace harlowmere {

/// `value` as character data of the list. An '&' that begins a well-formed reference (one of
/// the five predefined entities, or "&#" decimal or "&#x" hexadecimal digits and ';' naming a
/// character XML allows) stays as it is, so that "Foo & Bar" and "Foo &amp; Bar" give the same
/// entry; every other '&' becomes "&amp;", '<' becomes "&lt;", and the '>' of "]]>" "&gt;".
std::string EscapeXmlText(std::string_view value);

/// False when the list begins with an XML declaration naming an encoding other than UTF-8
/// (compared without regard to letter case); true for UTF-8, for a declaration without an
/// encoding, and for a list without a declaration, which XML reads as UTF-8.
bool DeclaresUtf8OrNoEncoding(std::string_view list);

/// Empty for a list that can be edited as text; otherwise what it is and what to do about
/// it, naming it `path`: a binary property list (it begins with "bplist"), or a list in
/// UTF-16 or UTF-32 (it begins with their byte-order mark, or has a zero byte among its
/// first four bytes, as those encodings give the "<?" of the opening). A UTF-8 byte-order
/// mark is fine, and a zero byte further in is kept as any other byte.
std::string DescribeUneditableList(std::string_view list, const std::string& path);

/// True when `value` holds no control character but tab and, with `utf8`, is well-formed
/// UTF-8 (no overlong form, no surrogate, nothing above U+10FFFF) without U+FFFE or U+FFFF.
bool IsValidXmlText(std::string_view value, bool utf8);

}  // namespace harlowmere
