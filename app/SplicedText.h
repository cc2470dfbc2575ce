// A text that grows by insertions without being copied: the original stays where it is,
// the inserted pieces are kept beside it, and the whole is assembled once at the end.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

/// The original text with pieces inserted into it, searchable as if it were one string.
/// The original's bytes must outlive this object. Not copyable.
class SplicedText {
public:
    static constexpr std::size_t npos = std::string_view::npos;

    explicit SplicedText(std::string_view original);
    SplicedText(const SplicedText&) = delete;
    SplicedText& operator=(const SplicedText&) = delete;

    std::size_t Size() const { return size_; }
    /// The offset of the first occurrence of `needle` that begins at or after `from`, or
    /// npos; matches may run across the seams between the original and the pieces.
    std::size_t Find(std::string_view needle, std::size_t from) const;
    /// Puts `piece` in front of the byte at `position`; at Size() it is appended.
    void Insert(std::size_t position, std::string piece);
    /// The whole text as one string, built with a single allocation.
    std::string Assemble() const;
    /// The whole text as consecutive views, none empty, valid while this object lives; for
    /// writing it out without assembling it.
    const std::vector<std::string_view>& Chunks() const { return chunks_; }

private:
    /// Views of the original and of the pieces, in text order; none is empty.
    std::vector<std::string_view> chunks_;
    /// Owns the inserted bytes; a deque never moves its elements when it grows.
    std::deque<std::string> pieces_;
    std::size_t size_;
};
