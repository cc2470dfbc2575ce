// Writing a whole content through a descriptor and making it durable, for the replacement
// of a file's content (into its temporary file, or into the file itself in place).
#pragma once

#include <string_view>

namespace yel {

/// Writes `content` at the start of the file open for writing as `fd`, resuming after a
/// short write or an interruption and asking the system to start each slice's way to the
/// disk early; true when every byte was written. The file's length beyond is not changed.
bool WriteFromStart(int fd, std::string_view content);

/// Makes the file's data durable (the full flush where plain fsync stops at the drive's cache).
bool SyncFile(int fd);

}  // namespace yel
