#include "yel/file/OpenedFile.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>

#include "yel/Exception.h"
#include "yel/File.h"
#include "yel/file/FileRead.h"
#include "yel/file/LocationSafety.h"
#include "yel/file/System.h"
#include "yel/file/SystemError.h"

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
using platform::EAccessTarget;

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

// The kind of a file that is not a regular one, as "a named pipe".
std::string KindOf(mode_t mode) {
    switch (mode & S_IFMT) {
    case S_IFDIR:
        return "a directory";
    case S_IFIFO:
        return "a named pipe";
    case S_IFCHR:
        return "a character device";
    case S_IFBLK:
        return "a block device";
    case S_IFSOCK:
        return "a socket";
    case S_IFLNK:
        return "a symbolic link";
    }
    return "no regular file";
}

// A path as the words of a failure show it: the empty one in quotes, so that it is seen.
std::string Shown(const std::string& path) { return path.empty() ? "\"\"" : path; }

int OpenDirectoryAt(int directory, const char* name) {
    const int flags = O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = CurrentSystem().Open(directory, name, O_RDONLY | flags, 0);
    if (fd < 0 && LastError() == EACCES && cSearchOnly != O_RDONLY) {
        fd = CurrentSystem().Open(directory, name, cSearchOnly | flags, 0);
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
                ThrowCannotOpen("", ENOENT);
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
            const std::string why = Shown(path_) + ": " + failure.why;
            if (!options_.allowUnopened) {
                throw ReasonedCodeException(quan::ERROR_FILE_OPEN, "cannot open " + why);
            }
            file_.openError_ = failure.error;
            file_.openFailure_ = why;
            return std::move(file_);
        }
        // The path ends in a directory ("dir/", "dir/."), which is no file.
        ThrowNotRegular(S_IFDIR);
    }

private:
    /// A component that could not be reached, and why: "[component: ]words".
    struct CannotOpen {
        int error;
        std::string why;
    };

    // `at` is the component that failed, shown as a path, or empty for the file that the path
    // names itself; `words` stand in for the system's own for `error`.
    [[noreturn]] static void ThrowCannotOpen(const std::string& at, int error,
                                             const std::string& words = "") {
        const std::string said = words.empty() ? std::string(std::strerror(error)) : words;
        throw CannotOpen{error, at.empty() ? said : at + ": " + said};
    }
    [[noreturn]] static void ThrowCannotOpen(const std::string& at) { ThrowCannotOpen(at, LastError()); }

    [[noreturn]] void ThrowNotRegular(mode_t mode) const {
        throw ReasonedException("Not a regular file: " + path_, Shown(path_) + " is " + KindOf(mode));
    }

    void StartAt(bool root) {
        const char* start = root ? "/" : ".";
        const std::string shownPath = root ? "/" : WorkingDirectory();
        FileDescriptor directory(OpenDirectoryAt(AT_FDCWD, start));
        struct stat status;
        if (!directory.IsOpen() || CurrentSystem().Status(directory.Get(), status) != 0) {
            ThrowCannotOpen(shownPath);
        }
        Reached(std::move(directory), status, shownPath);
    }

    static std::string WorkingDirectory() {
        char buffer[PATH_MAX];
        return CurrentSystem().WorkingDirectory(buffer, sizeof buffer) != nullptr ? buffer : ".";
    }

    // Makes `directory`, whose status is `status`, the current directory.
    void Reached(FileDescriptor directory, const struct stat& status, const std::string& shownPath) {
        directoryStatus_ = status;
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
                ThrowCannotOpen(ShownPathOf(name), error);
            }
            return false;
        }
        struct stat status;
        if (CurrentSystem().Status(next.Get(), status) != 0) {
            ThrowCannotOpen(ShownPathOf(name));
        }
        CheckTaking(name, status, std::nullopt);
        Reached(std::move(next), status, name == ".." ? ParentOf(directoryPath_) : ShownPathOf(name));
        return false;
    }

    // Opens the file itself; true once it is open, or known to be missing. A link is followed
    // instead. What the entry is, and whether root may take it from this directory, is
    // decided before it is opened, and confirmed on what was opened.
    bool OpenEntry(const std::string& name) {
        file_.name_ = name;
        struct stat seen;
        if (CurrentSystem().LookAt(Current(), name.c_str(), seen, AT_SYMLINK_NOFOLLOW) != 0) {
            // A name may be looked up only with the directory's right to search it.
            const int error = LastError();
            ThrowCannotOpen(error == EACCES ? directoryPath_ : FileItself(name), error);
        }
        if (S_ISLNK(seen.st_mode)) {
            if (!FollowLink(name)) {
                ThrowCannotOpen(FileItself(name), ELOOP);
            }
            return false;
        }
        CheckEntry(name, seen, -1);
        FileDescriptor file(CurrentSystem().Open(
            Current(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW, 0));
        if (!file.IsOpen() || CurrentSystem().Status(file.Get(), file_.status_) != 0) {
            ThrowCannotOpen(FileItself(name));
        }
        CheckEntry(name, file_.status_, file.Get());
        file_.file_ = std::move(file);
        file_.directoryStatus_ = directoryStatus_;
        return true;
    }

    // The rules for the file itself: only a regular file, from a directory root may take it
    // from, and for a configuration, one that only root and its owner can change. `fd` is the
    // entry once it is open, else -1.
    void CheckEntry(const std::string& name, const struct stat& entry, int fd) {
        if (options_.privileged && options_.trust == ETrust::Configuration) {
            Refuse(DescribeUnsafeDirectory(directoryPath_, directoryStatus_, ShownPathOf(name), entry,
                                           entry.st_uid, EStickyEntryOwner::RootOrDirectoryOwner, Current()));
            Refuse(
                DescribeUnsafeAccessList(directoryPath_, Current(), entry.st_uid, EAccessTarget::Directory));
            // A regular file is judged once it is open, where its access control list can be
            // read to name who may write it, or (macOS) grant what its mode does not show;
            // anything else before it is opened.
            if (fd >= 0 || !S_ISREG(entry.st_mode)) {
                Refuse(DescribeWritableFile(ShownPathOf(name), entry, fd));
            }
            if (fd >= 0) {
                Refuse(DescribeUnsafeAccessList(ShownPathOf(name), fd, entry.st_uid, EAccessTarget::File));
            }
        } else {
            // The replacement makes its temporary file in the list's directory.
            CheckTaking(name, entry, EAccessTarget::DirectoryForNewFiles);
        }
        if (!S_ISREG(entry.st_mode)) {
            ThrowNotRegular(entry.st_mode);
        }
    }

    // Reads the link `name` of the current directory and puts its target in front of the
    // components still to walk; false when `name` is no link.
    bool FollowLink(const std::string& name) {
        struct stat before, after;
        char target[PATH_MAX];
        if (CurrentSystem().LookAt(Current(), name.c_str(), before, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(before.st_mode)) {
            return false;
        }
        const ssize_t length = CurrentSystem().ReadLink(Current(), name.c_str(), target, sizeof target);
        // A link cannot be rewritten, only replaced; the same inode with the same change time
        // before and after is the link that was read.
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target ||
            CurrentSystem().LookAt(Current(), name.c_str(), after, AT_SYMLINK_NOFOLLOW) != 0 ||
            after.st_ino != before.st_ino || after.st_dev != before.st_dev ||
            after.st_ctime != before.st_ctime) {
            ThrowCannotOpen(ShownPathOf(name), EIO,
                            "the symbolic link could not be read whole and unchanged");
        }
        if (++links_ > cMaxLinks) {
            ThrowCannotOpen(ShownPathOf(name), ELOOP);
        }
        if (options_.privileged) {
            const std::string linkPath = ShownPathOf(name);
            Refuse(DescribeUnsafeLink(linkPath, before, cRoot));
            CheckTaking(name, before, EAccessTarget::Directory);
        }
        const std::string next(target, static_cast<std::size_t>(length));
        const std::deque<std::string> components = ComponentsOf(next);
        pending_.insert(pending_.begin(), components.begin(), components.end());
        if (next[0] == '/') {
            StartAt(true);
        }
        if (pending_.empty()) {
            // A link to "/" or "." names a directory, which is no file.
            ThrowNotRegular(S_IFDIR);
        }
        return true;
    }

    // The rules for taking `name` from the current directory. For the file's own directory
    // and a directory that holds a link (`mustBeSafe`, with what root does with the directory)
    // an unsafe one is refused; one higher up is only reported, since nothing is looked up in
    // it again.
    void CheckTaking(const std::string& name, const struct stat& entry,
                     std::optional<EAccessTarget> mustBeSafe) {
        if (!options_.privileged) {
            return;
        }
        std::string reason = DescribeUnsafeDirectory(directoryPath_, directoryStatus_, ShownPathOf(name),
                                                     entry, cRoot, EStickyEntryOwner::RootOrUser, Current());
        if (reason.empty()) {
            reason = DescribeUnsafeAccessList(directoryPath_, Current(), cRoot,
                                              mustBeSafe.value_or(EAccessTarget::Directory));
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

    void Refuse(const std::string& reason) const {
        if (!reason.empty()) {
            throw ReasonedException("Unsafe location: " + reason, RuleOfTrust());
        }
    }

    // The rule behind a refusal, for the cause that it carries.
    std::string RuleOfTrust() const {
        if (options_.trust == ETrust::List) {
            return "root updates " + Shown(path_) +
                   " only through directories that no other user can change and links that root owns";
        }
        return "root reads the configuration " + Shown(path_) +
               " only when no other user than its owner can change it or the way to it";
    }

    int Current() const { return file_.directory_.Get(); }

    // The component shown for a failure on `name` as the path's last: none when it is the
    // path as written, since no link led elsewhere.
    std::string FileItself(const std::string& name) const { return links_ == 0 ? "" : ShownPathOf(name); }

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
    return CurrentSystem().LookAt(Directory(), name_.c_str(), named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == status_.st_dev && named.st_ino == status_.st_ino;
}

TResult OpenedFile::Read(quan::BufferDynamic& bytes, FileFailure* failure) const {
    const std::uint64_t size = static_cast<std::uint64_t>(status_.st_size);
    if (size == 0) {
        bytes.Destroy();
        return 0;
    }
    const TResult allocated = size > PTRDIFF_MAX ? quan::ERROR_MEM : bytes.Alloc(size);
    if (allocated != 0) {
        RecordFailure(failure, EFileStep::ReadMemory, 0);
        if (failure != nullptr) {
            failure->detail = "it holds " + std::to_string(size) + " bytes";
        }
        return allocated;
    }
    if (!ReadExactly(Descriptor(), bytes.data, static_cast<std::size_t>(size), 0)) {
        const int error = LastError();
        RecordFailure(failure, error != 0 ? EFileStep::Read : EFileStep::ReadEnded, error);
        return quan::ERROR_READ;
    }
    return 0;
}

bool OpenedFile::Holds(std::string_view bytes) const {
    struct stat now;
    if (CurrentSystem().Status(Descriptor(), now) != 0 ||
        static_cast<std::uint64_t>(now.st_size) != bytes.size()) {
        return false;
    }
    // Read through one block rather than mapped: a mapping of the file was no faster, holds
    // its pages beside the copy, and faults where another program cuts the file short under
    // it; a read meets the new end as an early end, which is a difference.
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
