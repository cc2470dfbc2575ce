#include "yel/file/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "yel/Exception.h"
#include "yel/file/LocationSafety.h"
#include "yel/file/Platform.h"
#include "yel/file/System.h"
#include "yel/file/SystemError.h"

namespace yel {

namespace {

const long cRetryNanoseconds = 20 * 1000 * 1000;
// A list replaced again and again while we wait for its lock is being fought over.
const int cMaxOpenAttempts = 10;

// 64-bit FNV-1a, over the bytes of `value`.
std::uint64_t Hash(std::uint64_t hash, const void* value, std::size_t size) {
    const unsigned char* bytes = static_cast<const unsigned char*>(value);
    for (std::size_t index = 0; index < size; ++index) {
        hash = (hash ^ bytes[index]) * 1099511628211ull;
    }
    return hash;
}

// The lock directory at `path` refused; `cause` tells the system's error where the reason is
// a failed call.
[[noreturn]] void RefuseDirectory(const std::string& path, const std::string& reason,
                                  const std::string& cause = "") {
    const std::string message = "The lock directory " + path + " cannot be used: " + reason;
    if (cause.empty()) {
        throw Exception(message);
    }
    throw ReasonedException(message, cause);
}

// Why the call just failed on `path`, in the lock directory's terms.
std::string CallFailed(const std::string& doing, const std::string& path) {
    return DescribeSystemError(doing + " " + path, LastError());
}

// Empty when the open file or directory `fd` with status `status` is root's and no one else
// can write it, by its mode or its access control list (`target`: what root does with it).
std::string DescribeUntrusted(int fd, const struct stat& status, platform::EAccessTarget target) {
    if (status.st_uid != 0) {
        return "it is owned by user " + std::to_string(status.st_uid);
    }
    if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return "others can write it";
    }
    return DescribeUnsafeAccessList("it", fd, 0, target);
}

std::string DescribeWait(std::chrono::milliseconds patience) {
    const long long count = patience.count();
    if (count % 1000 == 0) {
        return std::to_string(count / 1000) + (count == 1000 ? " second" : " seconds");
    }
    return std::to_string(count) + " ms";
}

std::string LockFileName(unsigned index) {
    char name[16];
    std::snprintf(name, sizeof name, "lock-%02u", index);
    return name;
}

// Opens the lock directory, making it and its lock files first where it is missing, so that
// later runs open their lock file without creating anything.
FileDescriptor OpenLockDirectory(const std::string& path) {
    System& system = CurrentSystem();
    const int flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    FileDescriptor directory(system.Open(AT_FDCWD, path.c_str(), flags, 0));
    if (!directory.IsOpen() && LastError() == ENOENT) {
        if (system.MakeDirectory(AT_FDCWD, path.c_str(), 0700) != 0 && LastError() != EEXIST) {
            RefuseDirectory(path, "it cannot be made", CallFailed("cannot make", path));
        }
        directory = FileDescriptor(system.Open(AT_FDCWD, path.c_str(), flags, 0));
        for (unsigned index = 0; directory.IsOpen() && index < cPrivilegedLockFiles; ++index) {
            const FileDescriptor made(system.Open(directory.Get(), LockFileName(index).c_str(),
                                                  O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
        }
    }
    struct stat status;
    if (!directory.IsOpen() || system.Status(directory.Get(), status) != 0) {
        RefuseDirectory(path, "it cannot be opened as a directory", CallFailed("cannot open", path));
    }
    // Root makes the lock files in it, which take what it passes on to new files.
    const std::string reason =
        DescribeUntrusted(directory.Get(), status, platform::EAccessTarget::DirectoryForNewFiles);
    if (!reason.empty()) {
        RefuseDirectory(path, reason);
    }
    return directory;
}

}  // namespace

ELockResult TryLockExclusively(int fd, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (CurrentSystem().Lock(fd, LOCK_EX | LOCK_NB) == 0) {
            return ELockResult::Locked;
        }
        const int error = LastError();
        if (error == EINTR) {
            continue;
        }
        // Anything but a lock held elsewhere (ENOLCK, EOPNOTSUPP, EBADF, EINVAL) means that
        // this file system cannot lock this file.
        if (error != EWOULDBLOCK) {
            return ELockResult::Unsupported;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return ELockResult::Busy;
        }
        const timespec pause = {0, cRetryNanoseconds};
        ::nanosleep(&pause, nullptr);
    }
}

std::string PrivilegedLockName(const struct stat& directory, const std::string& name) {
    std::uint64_t hash = 14695981039346656037ull;
    const std::uint64_t device = static_cast<std::uint64_t>(directory.st_dev);
    const std::uint64_t inode = static_cast<std::uint64_t>(directory.st_ino);
    hash = Hash(hash, &device, sizeof device);
    hash = Hash(hash, &inode, sizeof inode);
    hash = Hash(hash, name.data(), name.size());
    return LockFileName(static_cast<unsigned>(hash % cPrivilegedLockFiles));
}

FileDescriptor TakePrivilegedLock(const std::string& lockDirectoryPath, const struct stat& directory,
                                  const std::string& name, std::chrono::milliseconds patience) {
    const FileDescriptor lockDirectory = OpenLockDirectory(lockDirectoryPath);
    const std::string lockName = PrivilegedLockName(directory, name);
    System& system = CurrentSystem();
    FileDescriptor lock(
        system.Open(lockDirectory.Get(), lockName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0));
    if (!lock.IsOpen() && LastError() == ENOENT) {
        lock = FileDescriptor(system.Open(lockDirectory.Get(), lockName.c_str(),
                                          O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    }
    const std::string lockPath = lockDirectoryPath + "/" + lockName;
    struct stat status;
    if (!lock.IsOpen() || system.Status(lock.Get(), status) != 0) {
        RefuseDirectory(lockDirectoryPath, lockName + " cannot be opened as a regular file",
                        CallFailed("cannot open", lockPath));
    }
    if (!S_ISREG(status.st_mode)) {
        RefuseDirectory(lockDirectoryPath, lockName + " cannot be opened as a regular file",
                        lockPath + " is no regular file");
    }
    const std::string reason = DescribeUntrusted(lock.Get(), status, platform::EAccessTarget::File);
    if (!reason.empty()) {
        RefuseDirectory(lockDirectoryPath, lockName + ": " + reason);
    }
    return TryLockExclusively(lock.Get(), patience) == ELockResult::Busy ? FileDescriptor() : std::move(lock);
}

UpdateOpening OpenLockedForUpdate(const std::string& path, bool privileged, const LockSettings& settings) {
    const std::string waited = " for the whole wait of " + DescribeWait(settings.patience);
    for (int attempt = 0; attempt < cMaxOpenAttempts; ++attempt) {
        OpenedFile list = OpenedFile::Open(path, privileged);
        if (privileged) {
            FileDescriptor lock = TakePrivilegedLock(settings.privilegedDirectory, list.DirectoryStatus(),
                                                     list.Name(), settings.patience);
            if (!lock.IsOpen()) {
                const std::string lockPath = settings.privilegedDirectory + "/" +
                                             PrivilegedLockName(list.DirectoryStatus(), list.Name());
                return {EUpdateOpening::Busy, std::nullopt,
                        "another process held root's lock file " + lockPath + " of " + list.Name() + waited};
            }
            list.HoldLock(std::move(lock));
            // Any reader may hold this one; past the wait the change check guards the list.
            TryLockExclusively(list.Descriptor(), settings.readerPatience);
        } else if (TryLockExclusively(list.Descriptor(), settings.patience) == ELockResult::Busy) {
            return {EUpdateOpening::Busy, std::nullopt, "another process held the lock on " + path + waited};
        }
        if (list.IsStillNamed()) {
            return {EUpdateOpening::Locked, std::move(list), ""};
        }
    }
    return {EUpdateOpening::KeptChanging, std::nullopt, ""};
}

}  // namespace yel
