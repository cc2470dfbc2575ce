// A file reached through descriptors (the driver's list, the configuration): its directory
// and the file itself are opened once, one path component at a time, and everything after
// that is decided on those descriptors, so that a name swapped in between cannot redirect
// the update.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quan/Buffer.h"
#include "quan/Exception.h"
#include "yel/file/FileDescriptor.h"
#include "yel/file/FileFailure.h"

namespace yel {

/// Whose changes root must be safe from in the file it opens.
enum class ETrust {
    /// The driver's list: its directory, and those holding links followed to it, only root
    /// can change; the file may be anyone's.
    List,
    /// A file whose text tells root what to do: besides the links, which are taken as for
    /// the list, only root and the file's owner may change it or its directory, and in a
    /// sticky directory it belongs to root or the directory's owner.
    Configuration,
};

/// How a path is opened.
struct OpenOptions {
    /// The run is root's: the rules of `trust` apply.
    bool privileged = false;
    ETrust trust = ETrust::List;
    /// A component that cannot be reached gives an unopened result (OpenError()) instead
    /// of quan::Exception 110.
    bool allowUnopened = false;
};

/// One opened file. Movable, not copyable.
class OpenedFile {
public:
    /// Opens `path`, following symbolic links without ever letting the system follow one
    /// unseen, and the file read-only without blocking. The file's type, and under privilege
    /// whether root may take it (LocationSafety.h), are decided with a look at the entry
    /// before it is opened, so that a pipe or a device is never opened, and confirmed on what
    /// was opened. With `privileged`, the file's directory and every directory holding a
    /// link that was followed must be safe for root, and every such link owned by root, or
    /// yel::Exception "Unsafe location: ..." is thrown; an unsafe directory higher up becomes
    /// one of Warnings(). Throws yel::Exception "Not a regular file: PATH" for anything but a
    /// regular file, quan::Exception 110 (ERROR_FILE_OPEN) when a component cannot be opened.
    /// Each carries its cause (yel::ReasonOf): the rule that refused, the kind of file, or the
    /// component that could not be opened and why.
    static OpenedFile Open(const std::string& path, const OpenOptions& options);
    /// The driver's list, with the rules of root when `privileged`.
    static OpenedFile Open(const std::string& path, bool privileged);

    /// With `allowUnopened`: false when a component could not be reached, and why, as an
    /// error number and in words: "PATH: No such file or directory", or with the component
    /// that failed when it is not the file itself, "PATH: /a/b: Permission denied".
    bool IsOpen() const { return file_.IsOpen(); }
    int OpenError() const { return openError_; }
    const std::string& OpenFailure() const { return openFailure_; }

    /// The descriptor of the directory that holds the file, and the file's name in it (for
    /// an unopened file, the last directory reached, and the name not found there).
    int Directory() const { return directory_.Get(); }
    const std::string& Name() const { return name_; }
    /// The descriptor of the file, read-only, and its status when it was opened.
    int Descriptor() const { return file_.Get(); }
    const struct stat& Status() const { return status_; }
    /// The status of the directory that holds the file, when it was reached.
    const struct stat& DirectoryStatus() const { return directoryStatus_; }
    /// What the walk found unsafe above the file, one text per directory.
    const std::vector<std::string>& Warnings() const { return warnings_; }

    /// Keeps `lock` (a descriptor whose lock guards this file) held while the file is open.
    void HoldLock(FileDescriptor lock) { lock_ = std::move(lock); }

    /// True while the file's name in its directory still names the opened file.
    bool IsStillNamed() const;
    /// Reads the whole file, as long as it was when opened, into `bytes`: 0x8009000E
    /// (ERROR_MEM) when no block that large can be had, 30 (ERROR_READ) when fewer bytes
    /// can be read; a failure tells its step in `failure` when that is not null.
    TResult Read(quan::BufferDynamic& bytes, FileFailure* failure = nullptr) const;
    /// True when the file now holds exactly `bytes`, every byte compared; false also when it
    /// is cut short while it is compared.
    bool Holds(std::string_view bytes) const;

private:
    OpenedFile() = default;
    friend class PathWalk;

    FileDescriptor directory_;
    std::string name_;
    FileDescriptor file_;
    struct stat status_ = {};
    struct stat directoryStatus_ = {};
    FileDescriptor lock_;
    std::vector<std::string> warnings_;
    int openError_ = 0;
    std::string openFailure_;
};

}  // namespace yel
