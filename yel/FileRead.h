// Reading a file's bytes through its descriptor, by position, so that one read serves the
// update's look at the list, its check before the commit, and the copy kept for a restore.
#pragma once

#include <cstddef>
#include <string>

namespace yel {

/// Reads the `size` bytes at `offset` of `fd` into `into`, resuming after an interruption;
/// false on an error or an early end of the file.
bool ReadExactly(int fd, void* into, std::size_t size, std::size_t offset);

/// The whole of the file open as `fd`, as long as it is now; false when it cannot be read.
bool ReadWholeFile(int fd, std::string& bytes);

}  // namespace yel
