// Reading a file's bytes through its descriptor, by position, for the one whole-file read
// (OpenedFile::Read) and the comparison before a commit (OpenedFile::Holds).
#pragma once

#include <cstddef>

namespace yel {

/// Reads the `size` bytes at `offset` of `fd` into `into`, resuming after an interruption;
/// false on an error, with errno telling why, or on an early end of the file, with errno 0.
bool ReadExactly(int fd, void* into, std::size_t size, std::size_t offset);

}  // namespace yel
