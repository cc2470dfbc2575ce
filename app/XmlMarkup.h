// What stands at a '<' of the driver's list, read as far as the walk of its arrays needs to
// tell entries, comments and the end of an array apart: the kind of markup, an element's
// name and where the markup ends. References are not resolved and attributes not read.
#pragma once

#include <cstddef>
#include <string_view>

namespace harlowmere {

enum class EMarkup {
    /// A '<' that begins no markup, such as the raw '<' of a value an earlier edit left.
    Text,
    /// "<!-- … -->".
    Comment,
    /// A processing instruction, a CDATA section or a declaration: markup, but no element.
    Other,
    /// "<name>", "<name …>".
    StartTag,
    /// "<name/>", "<name …/>".
    EmptyTag,
    /// "</name>", "</name …>".
    EndTag,
};

struct Markup {
    EMarkup kind = EMarkup::Text;
    /// The element's name, for the three kinds of tag.
    std::string_view name;
    /// The offset just behind the markup; npos where it is not closed before the end of the
    /// text.
    std::size_t end = std::string_view::npos;
};

/// The markup that begins at `at`, where `text` holds a '<'. A tag ends at the first '>'
/// outside quoted attribute values, a comment at "-->", a processing instruction at "?>", a
/// CDATA section at "]]>", a declaration at '>'.
Markup ReadMarkup(std::string_view text, std::size_t at);

/// The offset of the first '<' at or after `from`, or npos.
std::size_t FindMarkup(std::string_view text, std::size_t from);

/// The offset of the first end tag named `name` at or after `from`, whatever stands before
/// it, or npos; `end` is set to the offset just behind it.
std::size_t FindEndTag(std::string_view text, std::size_t from, std::string_view name, std::size_t& end);

}  // namespace harlowmere
