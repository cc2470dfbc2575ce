// Whole-file replacement through a synced temporary file renamed over the old one, so that
// the old content survives every failure up to the rename and no reader ever sees half a
// file; and, where a rename would lose what the file had, the rewrite in place.
#include "yel/FileReplace.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "yel/FileAttributes.h"
#include "yel/FileDescriptor.h"
#include "yel/FileRead.h"
#include "yel/FileWrite.h"
#include "yel/InPlaceRewrite.h"
#include "yel/TemporaryFile.h"
#include "yel/SystemError.h"

namespace yel {

namespace {

// Enough to follow any sane chain of links and to stop on a loop.
const int cMaxLinkDepth = 40;

// How a replacement by rename ended, with the two ways in which it can give way to the
// rewrite in place.
enum class ERenameResult {
    Replaced,
    CannotOpen,
    CannotWrite,
    Changed,
    /// The directory refused a temporary file for lack of permission.
    Refused,
    /// The temporary file could not be given what the file has.
    Lossy,
};

bool IsEntryName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Makes the renamed entry itself durable; a platform that cannot sync a directory still has
// a complete file under one of the two names.
void SyncDirectory(int directory) {
    const FileDescriptor synced(openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced.Get() >= 0) {
        fsync(synced.Get());
    }
}

// Opens the entry for writing, without following a link, without blocking on a pipe and
// without truncating, and only as the very file that was read.
int OpenSameFileForWriting(int directory, const std::string& name, const struct stat& read) {
    const int fd = openat(directory, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat opened;
    if (fd >= 0 &&
        (fstat(fd, &opened) != 0 || opened.st_dev != read.st_dev || opened.st_ino != read.st_ino)) {
        close(fd);
        return -1;
    }
    return fd;
}

// `original` and `status` describe the file being replaced, or are -1 and null for a new one.
ERenameResult ReplaceByRename(int directory, const std::string& name, int original, const struct stat* status,
                              const ContentPieces& content, const ReplaceOptions& options) {
    TemporaryFile temporary(directory, name);
    // Private until it has the old file's owners and mode.
    const int error = temporary.Create(status != nullptr ? 0600 : 0666);
    if (error != 0) {
        return error == EACCES || error == EPERM ? ERenameResult::Refused : ERenameResult::CannotOpen;
    }
    if (!WriteFromStart(temporary.Descriptor(), content)) {
        return ERenameResult::CannotWrite;
    }
    // After the content, since a write drops a file capability.
    if (status != nullptr) {
        switch (KeepAttributes(original, *status, temporary.Descriptor())) {
        case EKeepResult::Kept:
            break;
        case EKeepResult::CannotKeep:
            return ERenameResult::Lossy;
        case EKeepResult::Failed:
            return ERenameResult::CannotWrite;
        }
    }
    if (!SyncFile(temporary.Descriptor())) {
        return ERenameResult::CannotWrite;
    }
    if (options.beforeCommit && !options.beforeCommit()) {
        return ERenameResult::Changed;
    }
    if (!temporary.Commit()) {
        return ERenameResult::CannotWrite;
    }
    SyncDirectory(directory);
    return ERenameResult::Replaced;
}

// The file that a path finally names, following symbolic links also when the last one
// dangles, so that the replacement lands on the real file and every link stays a link.
bool ResolveLinks(const std::string& path, std::string& target) {
    target = path;
    for (int depth = 0; depth < cMaxLinkDepth; ++depth) {
        struct stat status;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return true;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof link) {
            return false;
        }
        const std::string next(link, static_cast<std::size_t>(length));
        const std::string::size_type slash = target.rfind('/');
        if (next[0] == '/' || slash == std::string::npos) {
            target = next;
        } else {
            target = target.substr(0, slash + 1) + next;
        }
    }
    return false;
}

}  // namespace

EReplaceResult ReplaceFileContentAt(int directory, const std::string& name, int original,
                                    std::string_view originalContent, const ContentPieces& content,
                                    const ReplaceOptions& options) {
    if (!IsEntryName(name)) {
        return EReplaceResult::CannotOpen;
    }
    struct stat status = {};
    if (original >= 0 && (fstat(original, &status) != 0 || !S_ISREG(status.st_mode))) {
        return EReplaceResult::CannotOpen;
    }
    // A file the caller may not write is refused before anything is made, and the same
    // descriptor serves the rewrite in place.
    const FileDescriptor writable(original >= 0 ? OpenSameFileForWriting(directory, name, status) : -1);
    if (original >= 0 && writable.Get() < 0) {
        return EReplaceResult::CannotOpen;
    }
    if (original >= 0 && !options.renameOnly && status.st_nlink > 1) {
        return RewriteInPlace(writable.Get(), originalContent, content, options);
    }
    switch (ReplaceByRename(directory, name, original, original >= 0 ? &status : nullptr, content, options)) {
    case ERenameResult::Replaced:
        return EReplaceResult::Replaced;
    case ERenameResult::Changed:
        return EReplaceResult::Changed;
    case ERenameResult::CannotOpen:
        return EReplaceResult::CannotOpen;
    case ERenameResult::CannotWrite:
        return EReplaceResult::CannotWrite;
    case ERenameResult::Refused:
        if (original < 0 || options.renameOnly) {
            return EReplaceResult::CannotOpen;
        }
        break;
    case ERenameResult::Lossy:
        if (options.renameOnly) {
            return EReplaceResult::CannotWrite;
        }
        break;
    }
    return RewriteInPlace(writable.Get(), originalContent, content, options);
}

EReplaceResult ReplaceFileContent(const std::string& path, const void* data, std::size_t size) {
    std::string target;
    if (path.empty() || !ResolveLinks(path, target)) {
        return EReplaceResult::CannotOpen;
    }
    const std::string::size_type slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? std::string("/")
                                                          : target.substr(0, slash);
    const FileDescriptor directory(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.Get() < 0 || !IsEntryName(name)) {
        return EReplaceResult::CannotOpen;
    }
    const FileDescriptor original(
        openat(directory.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status = {};
    if (original.Get() < 0 ? LastError() != ENOENT : fstat(original.Get(), &status) != 0) {
        return EReplaceResult::CannotOpen;
    }
    RemoveStaleTemporaryFiles(directory.Get(), name, original.Get() >= 0 ? status.st_uid : geteuid());
    ReplaceOptions options;
    options.renameOnly = geteuid() == 0;
    // Only a rewrite in place needs the old bytes, to put them back when it fails.
    std::string originalContent;
    if (original.Get() >= 0 && !options.renameOnly && !ReadWholeFile(original.Get(), originalContent)) {
        return EReplaceResult::CannotWrite;
    }
    return ReplaceFileContentAt(directory.Get(), name, original.Get(), originalContent,
                                {std::string_view(static_cast<const char*>(data), size)}, options);
}

}  // namespace yel
