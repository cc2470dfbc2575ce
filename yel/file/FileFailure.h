// Why a read or a replacement of a file failed: the step and the system's error, kept by the
// file layer where the call failed, so that the caller's failure can say why in words.
#pragma once

#include <string>

namespace yel {

/// The step of reading or replacing a file that failed.
enum class EFileStep {
    None,
    /// The file's name is no entry of a directory, or the path to it could not be walked.
    Reach,
    /// A look at the opened file (fstat).
    Look,
    Read,
    /// The file ended before all of the length it had when opened was read.
    ReadEnded,
    /// No block of memory as large as the file could be had.
    ReadMemory,
    OpenForWriting,
    /// The name, opened for writing, gave another file than the one that was read.
    NotSameFile,
    CreateTemporary,
    WriteTemporary,
    KeepOwner,
    KeepAttributes,
    KeepAccessList,
    KeepFlags,
    KeepMode,
    SyncTemporary,
    CloseTemporary,
    Rename,
    /// Room on the disk for a rewrite in place.
    Reserve,
    WriteInPlace,
    TruncateInPlace,
    SyncInPlace,
};

/// A failed step, with the error number the system gave for it (0 where it gave none, as for
/// a write that took no bytes). A failed rewrite in place puts the old bytes back; when that
/// fails too, `notRestored` is set, with its own error number.
struct FileFailure {
    EFileStep step = EFileStep::None;
    int error = 0;
    bool notRestored = false;
    int restoreError = 0;
    /// For Reach, the whole of why the path could not be walked, in words; for ReadMemory,
    /// how large the file is.
    std::string detail;
};

/// Sets `*failure` to the step and its error, when `failure` is not null.
void RecordFailure(FileFailure* failure, EFileStep step, int error);

/// The failure in words, about the file shown as `path`, such as "cannot write the new
/// content of /etc/x to a temporary file: No space left on device"; empty for EFileStep::None.
std::string DescribeFileFailure(const FileFailure& failure, const std::string& path);

}  // namespace yel
