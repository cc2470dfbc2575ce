// The driver's list reached through descriptors: its directory and the file itself are
// opened once, one path component at a time, and everything after that is decided on
// those descriptors, so that a name swapped in between cannot redirect the update.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "yel/FileDescriptor.h"
#include "quan/Buffer.h"
#include "quan/Exception.h"

namespace yel {

/// One opened list. Movable, not copyable.
class OpenedFile {
public:
    /// Opens `path`, following symbolic links without ever letting the system follow one
    /// unseen, and the file read-only without blocking, so that a pipe or a device never
    /// holds the run. With `privileged`, the list's directory and every directory holding a
    /// link that was followed must be safe for root, and every such link owned by root
    /// (LocationSafety.h), or Exception "Unsafe location: ..." is thrown; an unsafe
    /// directory higher up becomes one of Warnings(). Throws Exception "Not a regular
    /// file: PATH" for anything but a regular file, quan::Exception 110 (ERROR_FILE_OPEN)
    /// when a component cannot be opened.
    static OpenedFile Open(const std::string& path, bool privileged);

    /// The descriptor of the directory that holds the list, and the list's name in it.
    int Directory() const { return directory_.Get(); }
    const std::string& Name() const { return name_; }
    /// The descriptor of the list, read-only, and its status when it was opened.
    int Descriptor() const { return file_.Get(); }
    const struct stat& Status() const { return status_; }
    /// What the walk found unsafe above the list, one text per directory.
    const std::vector<std::string>& Warnings() const { return warnings_; }

    /// True while the list's name in its directory still names the opened file.
    bool IsStillNamed() const;
    /// Reads the whole file, as long as it was when opened, into `bytes`: 0x8009000E
    /// (ERROR_MEM) when no block that large can be had, 30 (ERROR_READ) when fewer bytes
    /// can be read.
    TResult Read(quan::BufferDynamic& bytes) const;
    /// True when the file now holds exactly `bytes`.
    bool Holds(std::string_view bytes) const;

private:
    OpenedFile() = default;
    friend class PathWalk;

    FileDescriptor directory_;
    std::string name_;
    FileDescriptor file_;
    struct stat status_ = {};
    std::vector<std::string> warnings_;
};

}  // namespace yel
