// Small text helpers of the configuration library: cutting a text into tokens, reading a
// size suffix off a number, and testing text for printable characters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "quan/Buffer.h"

namespace yel {

/// Free functions over byte strings; a namespace, as they share no state.
namespace String {

/// Appends to `tokens` the maximal runs of `text` that hold none of the characters of
/// `separators` (taken up to its first zero byte); empty runs are dropped and what
/// `tokens` held stays in front. Returns the number of tokens this call appended.
std::uint64_t Split(const std::string& text, const std::string& separators, std::vector<std::string>& tokens);

/// Removes a size suffix ("kb", "mb", "gb", "k", "m", "g", any letter case) from the very
/// end of `value` and returns its multiplier, a power of 1024; returns 1 and leaves
/// `value` unchanged when it ends in no suffix.
std::uint64_t ExtractMultiplier(std::string& value);

}  // namespace String

/// True when `text` is not empty and every byte is printable in the classic locale
/// (0x20 to 0x7E).
bool IsStringPrintable(const std::string& text);
/// As IsStringPrintable, over the `size` bytes at the buffer's `data`.
bool IsBufferPrintable(const quan::Buffer& buffer);

}  // namespace yel
