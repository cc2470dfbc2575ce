// What an update is given besides its configuration: who runs it, where root's lock files
// are and how long it waits for a lock. The tool's own are fixed; tests give their own.
#pragma once

#include <functional>

#include "app/Privilege.h"
#include "yel/file/FileLock.h"

namespace harlowmere {

/// The settings of one update.
struct UpdateSettings {
    Privilege privilege;
    yel::LockSettings lock;
    /// Called right before the new content is committed, once the update's own checks have
    /// passed. The tool sets none; a test sets one to act at exactly that step.
    std::function<void()> beforeCommit;
};

/// The tool's own settings for a run as `privilege`: root's lock files in /run/harlowmere on
/// Linux and /var/db/harlowmere on macOS (whose /var/run is writable by group daemon); a wait
/// of at most one second for the list's own lock under privilege, and of at most ten seconds
/// for root's lock file or, without privilege, for the list's lock. No option, environment
/// variable or file changes them.
UpdateSettings ToolUpdateSettings(const Privilege& privilege);

}  // namespace harlowmere
