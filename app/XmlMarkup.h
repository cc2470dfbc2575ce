// What stands at a '<' of the driver's list, read as far as the walk of its arrays needs to
// tell entries, comments and the end of an array apart: the kind of markup, an element's
// name and where the markup ends. References are not resolved and attributes not read.
#pragma once

#include <cstddef>
#include <cstdint>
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

/// The '<' of the 64 bytes of `text` at `block`, or of those up to its end (bit i for the
/// byte at block + i).
std::uint64_t MarkupMaskAt(std::string_view text, std::size_t block);

/// The '<' of a text in order, for a walk that meets one every few bytes: it reads the text
/// 64 bytes at a time and keeps where the '<' of the block read stand, so that the next one
/// costs a few instructions where a call of memchr for each would cost more than its scan.
class MarkupScanner {
public:
    /// Starts at the first '<' at or after `from`.
    MarkupScanner(std::string_view text, std::size_t from) : text_(text) { Seek(from); }
    /// The offset of the next '<': the first at or after the offset the scanner was last
    /// given, and then each behind the one before; npos once there is none.
    std::size_t Next() {
        while (mask_ == 0) {
            if (!ReadNextBlock()) {
                return std::string_view::npos;
            }
        }
        const std::size_t at = block_ + static_cast<std::size_t>(__builtin_ctzll(mask_));
        mask_ &= mask_ - 1;
        return at;
    }
    /// Goes on from `from`: Next gives the first '<' at or after it.
    void Seek(std::size_t from) {
        if (from >= text_.size()) {
            block_ = text_.size();
            mask_ = 0;
            return;
        }
        block_ = from & ~std::size_t{63};
        const std::size_t skipped = from - block_;
        mask_ = MarkupMaskAt(text_, block_) >> skipped << skipped;
    }

private:
    /// Reads the block behind the current one; false when the text ends before it.
    bool ReadNextBlock() {
        if (text_.size() - block_ <= 64) {
            return false;
        }
        block_ += 64;
        mask_ = MarkupMaskAt(text_, block_);
        return true;
    }

    std::string_view text_;
    /// The offset of the block read last, a multiple of 64.
    std::size_t block_ = 0;
    /// The '<' of that block not given yet: bit i set for a '<' at block_ + i.
    std::uint64_t mask_ = 0;
};

/// The '<' of the 64 bytes at `block` (bit i for the byte at i), read with the processor's
/// vector compare where it has one; and the same read one byte at a time, which the other
/// processors use and the tests hold the first against.
std::uint64_t MarkupMask(const char* block);
std::uint64_t MarkupMaskByBytes(const char* block);

/// The offset of the first end tag named `name` at or after `from`, whatever stands before
/// it, or npos; `end` is set to the offset just behind it.
std::size_t FindEndTag(std::string_view text, std::size_t from, std::string_view name, std::size_t& end);

}  // namespace harlowmere
