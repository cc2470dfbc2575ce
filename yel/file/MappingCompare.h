// The comparison of a file's mapping with bytes in memory that survives the file being cut
// short meanwhile: a page behind the file's new end can no longer be read, and the fault
// that reading it raises (SIGBUS) ends the comparison as a difference instead of the process.
#pragma once

#include <optional>
#include <string_view>

namespace yel {

/// Whether the `bytes.size()` bytes at `mapped`, a mapping that System::Map made, equal
/// `bytes`: false also where a byte of the mapping could not be read because the file was
/// cut short under it. Empty where the fault could not be caught (the action for SIGBUS
/// could not be set), so that the caller compares another way. While it compares, the
/// process's action for SIGBUS is its own, and the one before is put back after it, also for
/// a fault that is not the mapping's, which then takes its course. One comparison at a time
/// in a process.
std::optional<bool> MappingHolds(const void* mapped, std::string_view bytes);

}  // namespace yel
