// One update of a file at a time. Without privilege: an exclusive advisory lock on the open
// file itself. Under privilege: a lock file that only root can open, since a lock on the
// file is one that anyone who may read it can hold, and so stall root's runs.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <string>

#include "yel/file/FileDescriptor.h"
#include "yel/file/OpenedFile.h"

namespace yel {

/// How long an update waits for another holder of the lock before it gives up.
constexpr std::chrono::milliseconds cLockPatience{10000};
/// How long a privileged update waits for the lock on the file itself, which any reader of
/// the file may hold, before it goes on under its own lock alone.
constexpr std::chrono::milliseconds cReaderLockPatience{1000};

/// Takes an exclusive lock on the open file `fd` (released when the descriptor is closed),
/// trying again for at most `patience` while another process holds it; then throws
/// yel::Exception "The list is locked by another process; nothing was written", whose cause
/// names `lock`, the lock in words ("the lock on /etc/x"). Returns false, holding nothing,
/// where the file system cannot lock (some network file systems), so that the update goes on
/// unlocked there.
bool LockExclusively(int fd, std::chrono::milliseconds patience = cLockPatience,
                     const std::string& lock = "the lock");

/// How a wait for a lock ended.
enum class ELockResult {
    Locked,
    /// The file system cannot lock this file; nothing is held.
    Unsupported,
    /// Another process held it for all of the wait.
    Busy,
};

/// As LockExclusively, but told in the result instead of the exception and the flag.
ELockResult TryLockExclusively(int fd, std::chrono::milliseconds patience);

/// The directory of root's lock files: one that only root can write (/run/harlowmere on
/// Linux; on macOS /var/db/harlowmere, since /var/run is writable by group daemon).
extern const char cPrivilegedLockDirectory[];
/// How many lock files there are; files whose directory and name hash alike share one.
constexpr unsigned cPrivilegedLockFiles = 64;

/// The name, in cPrivilegedLockDirectory, of the lock file for the entry `name` of the
/// directory with status `directory`: chosen by the directory's device and inode and the
/// name, so that a rename of a directory above does not change it.
std::string PrivilegedLockName(const struct stat& directory, const std::string& name);

/// Takes root's lock for the entry `name` of the directory with status `directory`, waiting
/// as LockExclusively does, and returns the lock file's descriptor, which holds the lock
/// until it is closed. The directory is made (0700, with all its lock files) when missing;
/// it and the lock file must be root's and writable by no one else, or yel::Exception "The
/// lock directory PATH cannot be used: ..." is thrown.
FileDescriptor TakePrivilegedLock(const struct stat& directory, const std::string& name,
                                  std::chrono::milliseconds patience = cLockPatience);

/// The refusal of an update whose list another program replaced or edited meanwhile.
extern const char cListChanged[];

/// The driver's list at `path`, opened as OpenedFile::Open does and locked against other
/// updates until it is closed: under `privileged` by root's lock file, after a wait of at
/// most cReaderLockPatience for the list's own lock, without it by the list's own lock.
/// When the name was given to another file while the lock was awaited, the walk starts
/// over on the new one; after ten such rounds yel::Exception cListChanged is thrown.
OpenedFile OpenLockedForUpdate(const std::string& path, bool privileged);

}  // namespace yel
