// One update of a list at a time: an exclusive advisory lock on the open list, so that two
// installers registering different readers at once both land.
#pragma once

#include <chrono>

namespace yel {

/// How long an update waits for another holder of the lock before it gives up.
constexpr std::chrono::milliseconds cLockPatience{10000};

/// Takes an exclusive lock on the open file `fd` (released when the descriptor is closed),
/// trying again for at most `patience` while another process holds it; then throws
/// Exception "The list is locked by another process; nothing was written". Returns
/// false, holding nothing, where the file system cannot lock (some network file systems),
/// so that the update goes on unlocked there.
bool LockExclusively(int fd, std::chrono::milliseconds patience = cLockPatience);

}  // namespace yel
