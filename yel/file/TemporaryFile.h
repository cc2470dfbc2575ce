// The temporary file of a whole-file replacement: made beside the file under a name that
// nobody can guess, known to the signal handler while it exists, and removed again unless
// it was renamed over the file.
#pragma once

#include <sys/types.h>

#include <string>

#include "yel/file/FileDescriptor.h"
#include "yel/file/FileFailure.h"

namespace yel {

/// A temporary file in an open directory, named ".hm-<pid>-<random>-<hash>.tmp", where the
/// hash is that of the name of the file it is to replace, so that the leftovers of a killed
/// run can be told apart. Not copyable.
class TemporaryFile {
public:
    /// Makes nothing yet; `directory` must stay open while the object lives.
    TemporaryFile(int directory, const std::string& target);
    /// Closes the file and removes it unless Commit renamed it.
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    /// Creates the file exclusively, never through a link, with `mode` less the umask,
    /// trying fresh names while a name is taken; 0, or the error that made it fail.
    int Create(mode_t mode);
    /// The file, open for writing.
    int Descriptor() const { return fd_.Get(); }
    /// Closes the file and renames it over the target: EFileStep::None when both succeeded,
    /// else the step that failed, with errno telling why.
    EFileStep Commit();

private:
    int directory_;
    std::string target_;
    std::string name_;
    FileDescriptor fd_;
    int published_;
    bool committed_;
};

/// A fresh name, not guessable, for a temporary file that process `pid` makes to replace
/// `target`.
std::string TemporaryFileName(pid_t pid, const std::string& target);

/// True when `entry` is a name that a temporary file of a replacement of `target` has; `pid`
/// is then the process that made it.
bool ParseTemporaryName(const std::string& entry, const std::string& target, pid_t& pid);

/// Removes the temporary files that killed replacements of `name` left in `directory`
/// (the caller holds whatever lock keeps other writers out); `owner` is the owner of the
/// file being replaced, `caller` the user the caller runs as. A file goes only when it is a
/// regular file owned by `owner` or `caller` and the process that made it no longer exists;
/// every other one is kept.
void RemoveStaleTemporaryFiles(int directory, const std::string& name, uid_t owner, uid_t caller);

/// Async-signal-safe: removes the temporary file of the replacement in progress, if any.
/// The handler of RemoveTemporaryFilesOnTermination (TerminationSignals.h) calls it before
/// raising the signal again.
void RemovePendingTemporaryFile() noexcept;

}  // namespace yel
