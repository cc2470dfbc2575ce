// The file layer's policy over the system's calls where systems differ in what the calls
// can do: making a file durable, reserving space, keeping a file's security metadata, the
// set-ID test and a directory's access control list. The calls themselves go through the
// seam (System.h), whose platform implementation holds the one branch per system; the
// rules here are the same code everywhere.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "yel/file/System.h"

namespace yel {
namespace platform {

/// Makes the data of the file or directory open as `fd` durable: the full flush to the
/// drive's permanent storage (System::FullSync: F_FULLFSYNC on macOS, fsync on Linux), with
/// plain fsync only where the file system or the descriptor cannot do it (ENOTSUP, ENOTTY,
/// EINVAL); any other error is the failure itself. An interrupted call is made again.
bool SyncToDisk(int fd);

/// Asks the system to start writing `size` bytes at `offset` of `fd` to the disk now; only a
/// hint, whose failure shows in the sync. Does nothing where the system has no such call.
void StartWriteback(int fd, off_t offset, std::size_t size);

/// Makes sure the disk has room for the file open as `fd` to hold `size` bytes, without
/// changing its length; only what is not allocated yet is asked for. False only for a lack
/// of space (ENOSPC, EDQUOT, EFBIG) or an input/output error; a system or file system that
/// cannot reserve is no obstacle.
bool ReserveSpace(int fd, std::size_t size);

/// Fills `buffer` (at most 256 bytes) from the system's random source; false when it fails.
bool FillRandom(void* buffer, std::size_t size);

/// True when the process was started set-user-ID or set-group-ID, as the system recorded it
/// at start.
bool IsSetIdExecution();

/// How the keeping of a file's security metadata ended.
enum class EKeepResult {
    Kept,
    /// The system refused to give the copy something the original has (an owner or group
    /// the caller may not give, an attribute or ACL it may not set, or one it took and did
    /// not keep).
    CannotKeep,
    /// A call failed for another reason (an input/output error, no space).
    Failed,
};

/// Which part of a file's security metadata could not be kept.
enum class EMetadata {
    None,
    Owner,
    ExtendedAttributes,
    AccessList,
    Mode,
};

/// How the keeping of the metadata ended, and where it stopped when it did not succeed.
struct MetadataKept {
    EKeepResult result;
    EMetadata notKept;
};

/// Gives the file open for writing as `copy` the owner and group in `status`, the extended
/// attributes and access control list of the file open as `original` (of which `status` is
/// the fstat), and the mode in `status`, in that order. An ACL that the copy inherited from
/// its directory is removed where the original has none. On macOS, where the ACL is not an
/// extended attribute, it is set on its own and read back: a copy whose ACL differs from the
/// original's could not keep it.
MetadataKept KeepSecurityMetadata(int original, const struct stat& status, int copy);

/// What the access control list of a directory lets others do to it.
enum class EAccessList {
    /// No ACL, or one that grants nothing dangerous to anyone but root and the trusted user.
    Safe,
    /// The ACL, or one of its entries, cannot be read: it may grant anything.
    Unreadable,
    /// It lets someone else add or remove entries.
    GrantsEntryChanges,
    /// It lets someone else change the ACL itself or the owner.
    GrantsControl,
};

/// The verdict on the access control list of the open directory `directory`, trusting root
/// and `user`. An entry that is only inherited grants nothing on the directory itself. Only
/// macOS lists such rights apart from the mode; elsewhere always Safe. For a grant, `grantee`
/// (when not null) receives whom the entry names, as "user 501" or "group 20".
EAccessList CheckDirectoryAccessList(int directory, uid_t user, std::string* grantee = nullptr);

/// Whom the POSIX access control list of the open file or directory `fd` lets write it
/// besides root, `owner` and the owning group, as "user 1000" or "group 50"; empty when no
/// such entry, or no list, can be read. Where such a list exists (Linux), the mode's group
/// bits show the most it grants to any entry, so a group-writable mode can stand for any of
/// them; elsewhere always empty.
std::string FindAccessListWriter(int fd, uid_t owner);

/// The verdict on `list`, read from a directory, trusting root and `user`: that of its first
/// entry that is not Safe; for a grant, `grantee` (when not null) receives whom it names.
EAccessList JudgeDirectoryAccessList(const AccessList& list, uid_t user, std::string* grantee = nullptr);

}  // namespace platform
}  // namespace yel
