// Whole-file replacement through a synced temporary file renamed over the old one, so that
// the old content survives every failure up to the rename and no reader ever sees half a
// file; and, where a rename would lose what the file had, the rewrite in place.
#include "yel/file/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "yel/Exception.h"
#include "yel/file/FileDescriptor.h"
#include "yel/file/FileWrite.h"
#include "yel/file/InPlaceRewrite.h"
#include "yel/file/Platform.h"
#include "yel/file/System.h"
#include "yel/file/SystemError.h"
#include "yel/file/TemporaryFile.h"

namespace yel {

namespace {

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
    const FileDescriptor synced(CurrentSystem().Open(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0));
    if (synced.Get() >= 0) {
        platform::SyncToDisk(synced.Get());
    }
}

// Opens the entry for writing, without following a link, without blocking on a pipe and
// without truncating, and only as the very file that was read.
int OpenSameFileForWriting(int directory, const std::string& name, const struct stat& read,
                           FileFailure* failure) {
    System& system = CurrentSystem();
    const int fd =
        system.Open(directory, name.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        RecordFailure(failure, EFileStep::OpenForWriting, LastError());
        return -1;
    }
    struct stat opened;
    if (system.Status(fd, opened) != 0 || opened.st_dev != read.st_dev || opened.st_ino != read.st_ino) {
        RecordFailure(failure, EFileStep::NotSameFile, 0);
        system.Close(fd);
        return -1;
    }
    return fd;
}

// The step of keeping the security metadata that failed.
EFileStep KeepStep(platform::EMetadata part) {
    switch (part) {
    case platform::EMetadata::Owner:
        return EFileStep::KeepOwner;
    case platform::EMetadata::ExtendedAttributes:
        return EFileStep::KeepAttributes;
    case platform::EMetadata::AccessList:
        return EFileStep::KeepAccessList;
    case platform::EMetadata::Flags:
        return EFileStep::KeepFlags;
    case platform::EMetadata::None:
    case platform::EMetadata::Mode:
        break;
    }
    return EFileStep::KeepMode;
}

// Where a replacement by rename stops when the keeping of metadata ended with `kept`, with
// the step that failed recorded; nothing when it goes on.
std::optional<ERenameResult> StopAfter(const platform::MetadataKept& kept, const ReplaceOptions& options) {
    if (kept.result != platform::EKeepResult::Kept) {
        RecordFailure(options.failure, KeepStep(kept.notKept), LastError());
    }
    switch (kept.result) {
    case platform::EKeepResult::Kept:
        break;
    case platform::EKeepResult::CannotKeep:
        return ERenameResult::Lossy;
    case platform::EKeepResult::Failed:
        return ERenameResult::CannotWrite;
    }
    return std::nullopt;
}

// `original` and `status` describe the file being replaced, or are -1 and null for a new one.
ERenameResult ReplaceByRename(int directory, const std::string& name, int original, const struct stat* status,
                              const ContentPieces& content, const ReplaceOptions& options) {
    TemporaryFile temporary(directory, name);
    // Private until it has the old file's owners and mode.
    const int error = temporary.Create(status != nullptr ? 0600 : 0666);
    if (error != 0) {
        RecordFailure(options.failure, EFileStep::CreateTemporary, error);
        return error == EACCES || error == EPERM ? ERenameResult::Refused : ERenameResult::CannotOpen;
    }
    // Before the first byte: an ACL entry inherited from the directory, which on macOS the
    // creation mode does not hold back, is replaced by the file's own list.
    if (status != nullptr) {
        if (const auto stop =
                StopAfter(platform::KeepAccessListBeforeContent(original, temporary.Descriptor()), options)) {
            return *stop;
        }
    }
    if (!WriteToNewFile(temporary.Descriptor(), content)) {
        RecordFailure(options.failure, EFileStep::WriteTemporary, LastError());
        return ERenameResult::CannotWrite;
    }
    // After the content, since a write drops a file capability.
    std::vector<std::string> leftOut;
    if (status != nullptr) {
        platform::MetadataKept kept =
            platform::KeepSecurityMetadata(original, *status, temporary.Descriptor());
        if (const auto stop = StopAfter(kept, options)) {
            return *stop;
        }
        // A rewrite in place, where it may be made, keeps what the new file would go without.
        if (!kept.leftOut.empty() && !options.renameOnly) {
            return ERenameResult::Lossy;
        }
        leftOut = std::move(kept.leftOut);
    }
    if (!SyncFile(temporary.Descriptor())) {
        RecordFailure(options.failure, EFileStep::SyncTemporary, LastError());
        return ERenameResult::CannotWrite;
    }
    if (options.beforeCommit && !options.beforeCommit()) {
        return ERenameResult::Changed;
    }
    const EFileStep committed = temporary.Commit();
    if (committed != EFileStep::None) {
        RecordFailure(options.failure, committed, LastError());
        return ERenameResult::CannotWrite;
    }
    SyncDirectory(directory);
    if (options.attributeLeftOut) {
        for (const std::string& attribute : leftOut) {
            options.attributeLeftOut(attribute);
        }
    }
    return ERenameResult::Replaced;
}

}  // namespace

EReplaceResult ReplaceFileContentAt(int directory, const std::string& name, int original,
                                    std::string_view originalContent, const ContentPieces& content,
                                    const ReplaceOptions& options) {
    if (!IsEntryName(name)) {
        RecordFailure(options.failure, EFileStep::Reach, ENOENT);
        return EReplaceResult::CannotOpen;
    }
    struct stat status = {};
    if (original >= 0 && CurrentSystem().Status(original, status) != 0) {
        RecordFailure(options.failure, EFileStep::Look, LastError());
        return EReplaceResult::CannotOpen;
    }
    if (original >= 0 && !S_ISREG(status.st_mode)) {
        RecordFailure(options.failure, EFileStep::OpenForWriting, EINVAL);
        return EReplaceResult::CannotOpen;
    }
    // A file the caller may not write is refused before anything is made, and the same
    // descriptor serves the rewrite in place.
    const FileDescriptor writable(
        original >= 0 ? OpenSameFileForWriting(directory, name, status, options.failure) : -1);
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

EReplaceResult ReplaceFileContent(const OpenedFile& file, std::string_view read, const ContentPieces& content,
                                  uid_t caller, const ReplaceOptions& options) {
    RemoveStaleTemporaryFiles(file.Directory(), file.Name(), file.Status().st_uid, caller);
    ReplaceOptions checked = options;
    // The name again after the content, whose comparison reads the whole file, so that the
    // commit follows the last look at once.
    checked.beforeCommit = [&file, read, &options] {
        return file.IsStillNamed() && file.Holds(read) && file.IsStillNamed() &&
               (!options.beforeCommit || options.beforeCommit());
    };
    // A rewrite in place goes to the file itself: another program that put a new file under
    // the name before it was done has the name, and the new content missed it.
    checked.afterRewrite = [&file] { return file.IsStillNamed(); };
    return ReplaceFileContentAt(file.Directory(), file.Name(), file.Descriptor(), read, content, checked);
}

EReplaceResult ReplaceFileContent(const std::string& path, const void* data, std::size_t size, uid_t caller,
                                  FileFailure* failure) {
    // Links are followed on the way, also when the last one dangles; the entry at the end of
    // them is the one replaced, or made when it is missing. Root takes the way as it takes the
    // way to the driver's list, since the walk follows links itself and the system's
    // protection of links in shared directories never sees them.
    OpenOptions walk;
    walk.privileged = caller == 0;
    walk.trust = ETrust::List;
    walk.allowUnopened = true;
    std::optional<OpenedFile> file;
    try {
        file.emplace(OpenedFile::Open(path, walk));
    } catch (const Exception& refusal) {
        RecordFailure(failure, EFileStep::Reach, 0);
        if (failure != nullptr) {
            // A refusal's text says what was refused (a location unsafe for root, a file of
            // another kind) and its cause why; the caller's message names neither.
            const std::string cause = ReasonOf(refusal);
            failure->detail = cause.empty() ? std::string(refusal.what()) : refusal.what() + ("; " + cause);
        }
        return EReplaceResult::CannotOpen;
    }
    const bool missing = !file->IsOpen() && file->OpenError() == ENOENT && !file->Name().empty();
    if (!file->IsOpen() && !missing) {
        RecordFailure(failure, EFileStep::Reach, file->OpenError());
        if (failure != nullptr) {
            failure->detail = "cannot open " + file->OpenFailure();
        }
        return EReplaceResult::CannotOpen;
    }
    const int original = file->Descriptor();
    const std::string& name = file->Name();
    const int directory = file->Directory();
    const struct stat& status = file->Status();
    RemoveStaleTemporaryFiles(directory, name, original >= 0 ? status.st_uid : caller, caller);
    ReplaceOptions options;
    options.renameOnly = caller == 0;
    options.failure = failure;
    // Only a rewrite in place needs the old bytes, to put them back when it fails.
    quan::BufferDynamic originalBytes;
    if (original >= 0 && !options.renameOnly && file->Read(originalBytes, failure) != 0) {
        return EReplaceResult::CannotWrite;
    }
    const std::string_view originalContent(reinterpret_cast<const char*>(originalBytes.data),
                                           static_cast<std::size_t>(originalBytes.size));
    return ReplaceFileContentAt(directory, name, original, originalContent,
                                {std::string_view(static_cast<const char*>(data), size)}, options);
}

}  // namespace yel
