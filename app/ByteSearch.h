// Plain byte-wise substring search and counting for the driver's list. The C library's
// memmem skips ahead several times faster than std::string_view::find, which stops at every
// '<' of the list.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace harlowmere {

/// The offset of the first occurrence of `needle` in `text` that begins at or after `from`,
/// or std::string_view::npos: the result of text.find(needle, from).
inline std::size_t FindBytes(std::string_view text, std::string_view needle, std::size_t from) {
    if (from > text.size() || needle.size() > text.size() - from) {
        return std::string_view::npos;
    }
    // memmem must not be given the null pointer of an empty view.
    if (needle.empty()) {
        return from;
    }
    const void* const hit = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return hit == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

/// The offset of the first occurrence of `needle` that begins at or after `from` and ends at
/// or before `to`, or std::string_view::npos.
inline std::size_t FindBytesBefore(std::string_view text, std::string_view needle, std::size_t from,
                                   std::size_t to) {
    return FindBytes(text.substr(0, to), needle, from);
}

/// The number of occurrences of `needle` that begin at or after `from` and before the first
/// occurrence of `stop` there (or the end of the text); overlapping ones count. Neither may
/// be empty or begin the other. An array's entries stand a few bytes apart, where a search call per entry
/// costs more than the bytes it reads: one pass looks for both, and where the processor has
/// SSE2 it tests sixteen places at a time for the first and last bytes of either before
/// comparing whole.
inline std::size_t CountBytesUntil(std::string_view text, std::string_view needle, std::string_view stop,
                                   std::size_t from) {
    std::size_t count = 0;
    std::size_t at = from;
#if defined(__SSE2__)
    const char* const data = text.data();
    const std::size_t reach = needle.size() > stop.size() ? needle.size() : stop.size();
    const auto load = [data](std::size_t offset) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + offset));
    };
    const auto candidates = [&load](std::size_t offset, std::string_view bytes) {
        return _mm_and_si128(_mm_cmpeq_epi8(load(offset), _mm_set1_epi8(bytes.front())),
                             _mm_cmpeq_epi8(load(offset + bytes.size() - 1), _mm_set1_epi8(bytes.back())));
    };
    for (; at <= text.size() && reach + 15 <= text.size() - at; at += 16) {
        unsigned places = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(candidates(at, needle), candidates(at, stop))));
        for (; places != 0; places &= places - 1) {
            const std::size_t start = at + static_cast<std::size_t>(__builtin_ctz(places));
            if (std::memcmp(data + start, needle.data(), needle.size()) == 0) {
                ++count;
            } else if (std::memcmp(data + start, stop.data(), stop.size()) == 0) {
                return count;
            }
        }
    }
#endif
    const std::size_t end = FindBytes(text, stop, at);
    for (at = text.find(needle, at); at < end; at = text.find(needle, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace harlowmere
