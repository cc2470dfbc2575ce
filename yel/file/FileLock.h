// One update of a file at a time. Without privilege: an exclusive advisory lock on the open
// file itself. Under privilege: a lock file that only root can open, since a lock on the
// file is one that anyone who may read it can hold, and so stall root's runs. Where root's
// lock files are and how long an update waits are the caller's to choose.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>

#include "yel/file/FileDescriptor.h"
#include "yel/file/OpenedFile.h"

namespace yel {

/// Where an update's locks are and how long it waits for them.
struct LockSettings {
    /// The directory of root's lock files: one that only root can write. It is made (0700,
    /// with all its lock files) when missing.
    std::string privilegedDirectory;
    /// How long an update waits for another holder of its lock before it gives up.
    std::chrono::milliseconds patience{0};
    /// How long a privileged update waits for the lock on the file itself, which any reader
    /// of the file may hold, before it goes on under its own lock alone.
    std::chrono::milliseconds readerPatience{0};
};

/// How a wait for a lock ended.
enum class ELockResult {
    Locked,
    /// The file system cannot lock this file; nothing is held.
    Unsupported,
    /// Another process held it for all of the wait.
    Busy,
};

/// Takes an exclusive lock on the open file `fd` (released when the descriptor is closed),
/// trying again for at most `patience` while another process holds it.
ELockResult TryLockExclusively(int fd, std::chrono::milliseconds patience);

/// How many lock files root's lock directory has; files whose directory and name hash
/// alike share one.
constexpr unsigned cPrivilegedLockFiles = 64;

/// The name, in root's lock directory, of the lock file for the entry `name` of the
/// directory with status `directory`: chosen by the directory's device and inode and the
/// name, so that a rename of a directory above does not change it.
std::string PrivilegedLockName(const struct stat& directory, const std::string& name);

/// Takes root's lock, in the lock directory `lockDirectoryPath`, for the entry `name` of the
/// directory with status `directory`, waiting for at most `patience`, and returns the lock
/// file's descriptor, which holds the lock until it is closed; an unopened one when another
/// process held the lock for all of the wait. Where the file system cannot lock, the
/// descriptor holds nothing. The directory is made (0700, with all its lock files) when
/// missing; it and the lock file must be root's and writable by no one else, or
/// yel::Exception "The lock directory PATH cannot be used: ..." is thrown, with the call that
/// failed and its error as its cause where one did.
FileDescriptor TakePrivilegedLock(const std::string& lockDirectoryPath, const struct stat& directory,
                                  const std::string& name, std::chrono::milliseconds patience);

/// How the opening of a file for an update ended.
enum class EUpdateOpening {
    /// The file is open and locked against other updates.
    Locked,
    /// Another process held the lock for all of the wait; nothing is held.
    Busy,
    /// The name was given to another file while the lock was awaited, every time of ten.
    KeptChanging,
};

/// The file opened for an update, when the opening ended with Locked; otherwise why not.
struct UpdateOpening {
    EUpdateOpening result;
    std::optional<OpenedFile> file;
    /// For Busy, the lock that another process held and for how long it was awaited, as
    /// "another process held the lock on /etc/x for the whole wait of 10 seconds".
    std::string reason;
};

/// The file at `path`, opened as OpenedFile::Open does and locked against other updates
/// until it is closed: under `privileged` by root's lock file in the lock directory of
/// `settings`, after a wait of at most its readerPatience for the file's own lock, without
/// it by the file's own lock. When the name was given to another file while the lock was
/// awaited, the walk starts over on the new one, at most ten times.
UpdateOpening OpenLockedForUpdate(const std::string& path, bool privileged, const LockSettings& settings);

}  // namespace yel
