// Plain byte-wise substring search for the driver's list. The C library's memmem skips
// ahead several times faster than std::string_view::find, which stops at every '<' of the
// list.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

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

}  // namespace harlowmere
