#include "yel/OpenedFile.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>

#include "yel/Exception.h"
#include "yel/File.h"
#include "yel/FileRead.h"
#include "yel/LocationSafety.h"
#include "yel/Platform.h"
#include "yel/PlatformFault.h"
#include "yel/SystemError.h"

namespace yel {

namespace {

// Enough for any sane chain of links; a loop ends here instead of going round for ever.
const int cMaxLinks = 40;
// Root's rules are those of a run as root, so root is the user they trust besides the owners
// they name.
const uid_t cRoot = 0;
const std::size_t cCompareBlock = 65536;

// Directories are opened for reading where that is allowed (the update lists its own
// directory), and otherwise only for looking up names, as the system does with a path.
using platform::cSearchOnly;

// The path of the directory above `directory`. Every path shown is one of real directories
// (a link is replaced by its target as it is followed), so its parent is its last '/' away.
std::string ParentOf(const std::string& directory) {
    const std::size_t slash = directory.rfind('/');
    if (slash == std::string::npos || directory.compare(slash, std::string::npos, "/..") == 0) {
        return directory + "/..";
    }
    return slash == 0 ? "/" : directory.substr(0, slash);
}

// The components of `path` in order; empty ones and "." name the directory they stand in.
std::deque<std::string> ComponentsOf(const std::string& path) {
    std::deque<std::string> components;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string component = path.substr(start, end - start);
        if (!component.empty() && component != ".") {
            components.push_back(component);
        }
        start = end + 1;
    }
    return components;
}

int OpenDirectoryAt(int directory, const char* name) {
    const int flags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(directory, name, O_RDONLY | flags);
    if (fd < 0 && LastError() == EACCES && cSearchOnly != O_RDONLY) {
        fd = ::openat(directory, name, cSearchOnly | flags);
    }
    return fd;
}

}  // namespace

/// The walk of one path, component by component, with the directory reached so far.
class PathWalk {
public:
    PathWalk(const std::string& path, const OpenOptions& options)
        : path_(path), options_(options), pending_(ComponentsOf(path)) {}

    OpenedFile Run() {
        try {
            // The system names nothing by an empty path.
            if (path_.empty()) {
                ThrowCannotOpen(ENOENT);
            }
            StartAt(path_[0] == '/');
            while (!pending_.empty()) {
                const std::string name = pending_.front();
                pending_.pop_front();
                if (pending_.empty() ? OpenEntry(name) : EnterDirectory(name)) {
                    return std::move(file_);
                }
            }
        } catch (const CannotOpen& failure) {
            if (!options_.allowUnopened) {
                throw quan::Exception(quan::ERROR_FILE_OPEN);
            }
            file_.openError_ = failure.error;
            return std::move(file_);
        }
        // The path ends in a directory ("dir/", "dir/."), which is no file.
        throw Exception("Not a regular file: " + path_);
    }

private:
    /// A component that could not be reached, and why.
    struct CannotOpen {
        int error;
    };

    [[noreturn]] static void ThrowCannotOpen(int error) { throw CannotOpen{error}; }
    [[noreturn]] static void ThrowCannotOpen() { ThrowCannotOpen(LastError()); }

    void StartAt(bool root) {
        const char* start = root ? "/" : ".";
        Reached(FileDescriptor(OpenDirectoryAt(AT_FDCWD, start)), root ? "/" : WorkingDirectory());
    }

    static std::string WorkingDirectory() {
        char buffer[PATH_MAX];
        return ::getcwd(buffer, sizeof buffer) != nullptr ? buffer : ".";
    }

    void Reached(FileDescriptor directory, const std::string& shownPath) {
        if (!directory.IsOpen() || ::fstat(directory.Get(), &directoryStatus_) != 0) {
            ThrowCannotOpen();
        }
        file_.directory_ = std::move(directory);
        file_.name_.clear();
        directoryPath_ = shownPath;
    }

    // Makes `name` the current directory; false. A link is followed instead.
    bool EnterDirectory(const std::string& name) {
        // O_DIRECTORY refuses anything else before it is opened, so no pipe or device sees
        // an open here.
        FileDescriptor next(OpenDirectoryAt(Current(), name.c_str()));
        if (!next.IsOpen()) {
            const int error = LastError();
            if ((error != ELOOP && error != ENOTDIR) || !FollowLink(name)) {
                ThrowCannotOpen(error);
            }
            return false;
        }
        struct stat status;
        if (::fstat(next.Get(), &status) != 0) {
            ThrowCannotOpen();
        }
        CheckTaking(name, status, false);
        Reached(std::move(next), name == ".." ? ParentOf(directoryPath_) : ShownPathOf(name));
        return false;
    }

    // Opens the file itself; true once it is open, or known to be missing. A link is followed
    // instead. What the entry is, and whether root may take it from this directory, is
    // decided before it is opened, and confirmed on what was opened.
    bool OpenEntry(const std::string& name) {
        file_.name_ = name;
        struct stat seen;
        if (platform::Fails(platform::ECall::Look) ||
            ::fstatat(Current(), name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0) {
            ThrowCannotOpen();
        }
        if (S_ISLNK(seen.st_mode)) {
            if (!FollowLink(name)) {
                ThrowCannotOpen(ELOOP);
            }
            return false;
        }
        CheckEntry(name, seen);
        FileDescriptor file(
            ::openat(Current(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW));
        if (!file.IsOpen() || ::fstat(file.Get(), &file_.status_) != 0) {
            ThrowCannotOpen();
        }
        CheckEntry(name, file_.status_);
        file_.file_ = std::move(file);
        file_.directoryStatus_ = directoryStatus_;
        return true;
    }

    // The rules for the file itself: only a regular file, from a directory root may take it
    // from, and for a configuration, one that only root and its owner can change.
    void CheckEntry(const std::string& name, const struct stat& entry) {
        if (options_.privileged && options_.trust == ETrust::Configuration) {
            Refuse(DescribeUnsafeDirectory(directoryPath_, directoryStatus_, ShownPathOf(name), entry,
                                           entry.st_uid, EStickyEntryOwner::RootOrDirectoryOwner));
            Refuse(DescribeUnsafeAccessList(directoryPath_, Current(), entry.st_uid));
            Refuse(DescribeWritableFile(ShownPathOf(name), entry));
        } else {
            CheckTaking(name, entry, true);
        }
        if (!S_ISREG(entry.st_mode)) {
            throw Exception("Not a regular file: " + path_);
        }
    }

    // Reads the link `name` of the current directory and puts its target in front of the
    // components still to walk; false when `name` is no link.
    bool FollowLink(const std::string& name) {
        struct stat before, after;
        char target[PATH_MAX];
        if (platform::Fails(platform::ECall::Look) ||
            ::fstatat(Current(), name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(before.st_mode)) {
            return false;
        }
        const ssize_t length = ::readlinkat(Current(), name.c_str(), target, sizeof target);
        // A link cannot be rewritten, only replaced; the same inode with the same change time
        // before and after is the link that was read.
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target ||
            platform::Fails(platform::ECall::Look) ||
            ::fstatat(Current(), name.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 ||
            after.st_ino != before.st_ino || after.st_dev != before.st_dev ||
            after.st_ctime != before.st_ctime) {
            ThrowCannotOpen(EIO);
        }
        if (++links_ > cMaxLinks) {
            ThrowCannotOpen(ELOOP);
        }
        if (options_.privileged) {
            const std::string linkPath = ShownPathOf(name);
            Refuse(DescribeUnsafeLink(linkPath, before, cRoot));
            CheckTaking(name, before, true);
        }
        const std::string next(target, static_cast<std::size_t>(length));
        const std::deque<std::string> components = ComponentsOf(next);
        pending_.insert(pending_.begin(), components.begin(), components.end());
        if (next[0] == '/') {
            StartAt(true);
        }
        if (pending_.empty()) {
            // A link to "/" or "." names a directory, which is no file.
            throw Exception("Not a regular file: " + path_);
        }
        return true;
    }

    // The rules for taking `name` from the current directory. For the file's own directory
    // and a directory that holds a link (`mustBeSafe`) an unsafe one is refused; one higher
    // up is only reported, since nothing is looked up in it again.
    void CheckTaking(const std::string& name, const struct stat& entry, bool mustBeSafe) {
        if (!options_.privileged) {
            return;
        }
        std::string reason =
            DescribeUnsafeDirectory(directoryPath_, directoryStatus_, ShownPathOf(name), entry, cRoot);
        if (reason.empty()) {
            reason = DescribeUnsafeAccessList(directoryPath_, Current(), cRoot);
        }
        if (mustBeSafe) {
            Refuse(reason);
        } else if (!reason.empty()) {
            const std::string warning = std::string("Unsafe location above the ") +
                                        (options_.trust == ETrust::List ? "list" : "configuration") + ": " +
                                        reason;
            if (std::find(file_.warnings_.begin(), file_.warnings_.end(), warning) == file_.warnings_.end()) {
                file_.warnings_.push_back(warning);
            }
        }
    }

    static void Refuse(const std::string& reason) {
        if (!reason.empty()) {
            throw Exception("Unsafe location: " + reason);
        }
    }

    int Current() const { return file_.directory_.Get(); }

    // The path shown for `name` of the current directory.
    std::string ShownPathOf(const std::string& name) const {
        return File::MergeFilePath(directoryPath_.c_str(), name.c_str());
    }

    const std::string path_;
    const OpenOptions options_;
    std::deque<std::string> pending_;
    int links_ = 0;
    OpenedFile file_;
    std::string directoryPath_;
    struct stat directoryStatus_ = {};
};

OpenedFile OpenedFile::Open(const std::string& path, const OpenOptions& options) {
    return PathWalk(path, options).Run();
}

OpenedFile OpenedFile::Open(const std::string& path, bool privileged) {
    OpenOptions options;
    options.privileged = privileged;
    return Open(path, options);
}

bool OpenedFile::IsStillNamed() const {
    struct stat named;
    return !platform::Fails(platform::ECall::Look) &&
           ::fstatat(Directory(), name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == status_.st_dev && named.st_ino == status_.st_ino;
}

TResult OpenedFile::Read(quan::BufferDynamic& bytes) const {
    const std::uint64_t size = static_cast<std::uint64_t>(status_.st_size);
    if (size == 0) {
        bytes.Destroy();
        return 0;
    }
    if (size > PTRDIFF_MAX) {
        return quan::ERROR_MEM;
    }
    if (const TResult result = bytes.Alloc(size)) {
        return result;
    }
    return ReadExactly(Descriptor(), bytes.data, static_cast<std::size_t>(size), 0) ? 0 : quan::ERROR_READ;
}

bool OpenedFile::Holds(std::string_view bytes) const {
    struct stat now;
    if (::fstat(Descriptor(), &now) != 0 || static_cast<std::uint64_t>(now.st_size) != bytes.size()) {
        return false;
    }
    unsigned char block[cCompareBlock];
    for (std::size_t offset = 0; offset < bytes.size(); offset += cCompareBlock) {
        const std::size_t length = std::min(cCompareBlock, bytes.size() - offset);
        if (!ReadExactly(Descriptor(), block, length, offset) ||
            std::memcmp(block, bytes.data() + offset, length) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace yel
