/*
 * Holds the text as a row of views, so an insertion splits at most one view and moves no text, and
 * a search goes through the views in order. Offsets of views are not stored: searching and
 * inserting both add up the sizes from the front, so their cost grows with the number of views.
 */
#include "app/SplicedText.h"

#include <algorithm>

#include "app/ByteSearch.h"

SplicedText::SplicedText(std::string_view original) : size_(original.size()) {
    if (!original.empty()) {
        chunks_.push_back(original);
    }
}

std::size_t SplicedText::Find(std::string_view needle, std::size_t from) const {
    if (needle.empty()) {
        return from <= size_ ? from : npos;
    }
    std::size_t chunkStart = 0;
    for (std::size_t index = 0; index < chunks_.size(); chunkStart += chunks_[index].size(), ++index) {
        const std::string_view chunk = chunks_[index];
        if (chunkStart + chunk.size() <= from) {
            continue;
        }
        const std::size_t localFrom = from > chunkStart ? from - chunkStart : 0;
        const std::size_t inside = FindBytes(chunk, needle, localFrom);
        if (inside != npos) {
            return chunkStart + inside;
        }
        // A match that begins in this chunk and ends in a later one starts within the last
        // needle-length-minus-one bytes: look at those together with what follows them.
        const std::size_t tailLength = std::min(needle.size() - 1, chunk.size() - localFrom);
        const std::size_t tailStart = chunk.size() - tailLength;
        std::string seam(chunk.substr(tailStart));
        // Takes up to needle length minus one bytes behind the tail, from as many views as that
        // needs: for "<string>", at most 7 bytes of tail and 7 behind it.
        for (std::size_t next = index + 1;
             next < chunks_.size() && seam.size() < tailLength + needle.size() - 1; ++next) {
            seam.append(chunks_[next].substr(0, tailLength + needle.size() - 1 - seam.size()));
        }
        const std::size_t across = seam.find(needle);
        // A hit at or behind tailLength begins in a later view, and the round for that view finds
        // it.
        if (across != npos && across < tailLength) {
            return chunkStart + tailStart + across;
        }
    }
    return npos;
}

void SplicedText::Insert(std::size_t position, std::string piece) {
    if (piece.empty()) {
        return;
    }
    // Stored first, viewed second: a short string may keep its bytes inside the object, so a view
    // of the parameter would dangle.
    pieces_.push_back(std::move(piece));
    const std::string_view pieceView = pieces_.back();
    std::size_t chunkStart = 0;
    auto chunk = chunks_.begin();
    while (chunk != chunks_.end() && chunkStart + chunk->size() <= position) {
        chunkStart += chunk->size();
        ++chunk;
    }
    if (chunk != chunks_.end() && position > chunkStart) {
        const std::size_t splitAt = position - chunkStart;
        const std::string_view head = chunk->substr(0, splitAt);
        *chunk = chunk->substr(splitAt);
        // Inserting may move the vector's elements, so the returned iterator is used; one further
        // is the second half, before which the piece goes. "XY" at 3 in "abcdef" gives "abc",
        // "XY", "def".
        chunk = chunks_.insert(chunk, head) + 1;
    }
    chunks_.insert(chunk, pieceView);
    size_ += pieceView.size();
}

std::string SplicedText::Assemble() const {
    std::string whole;
    whole.reserve(size_);
    for (const std::string_view chunk : chunks_) {
        whole.append(chunk);
    }
    return whole;
}
