// Writing a whole content through a descriptor and making it durable, for the replacement
// of a file's content (into its temporary file, or into the file itself in place).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace yel {

/// A content as the pieces that follow one another in it, written as they are, so that a
/// caller who changes a few places of a large text never joins it into a second copy.
using ContentPieces = std::vector<std::string_view>;

/// Writes the pieces of `content` one after the other from the start of the file open for
/// writing as `fd`, resuming after a short write or an interruption and asking the system to
/// start each slice's way to the disk early; true when every byte was written, else false
/// with errno telling why. The file's length beyond is not changed.
bool WriteFromStart(int fd, const ContentPieces& content);

/// WriteFromStart for a file just made, whose descriptor stands at its start already.
bool WriteToNewFile(int fd, const ContentPieces& content);

/// The number of bytes in all pieces together.
std::size_t ContentSize(const ContentPieces& content);

/// Makes the file's data durable (the full flush where plain fsync stops at the drive's cache);
/// false with errno telling why.
bool SyncFile(int fd);

}  // namespace yel
