// The calls in which the systems that the file layer runs on differ: making a file durable,
// reserving space, keeping a file's security metadata, the set-ID test and a directory's
// access control list; the one name that differs (how a directory is opened for lookups);
// and the effective user, which the set-ID test asks too. Each has one small branch per
// system; the rest of the layer is the same code everywhere. PlatformFault.h makes any of
// the calls fail for a test.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>

namespace yel {
namespace platform {

/// The flags that open a directory only for looking up names in it, as the system does with
/// a path: O_PATH, or O_SEARCH where the system has that, else O_RDONLY.
#if defined(O_PATH)
constexpr int cSearchOnly = O_PATH;
#elif defined(O_SEARCH)
constexpr int cSearchOnly = O_SEARCH;
#else
constexpr int cSearchOnly = O_RDONLY;
#endif

/// Makes the data of the file or directory open as `fd` durable. On macOS that is the full
/// flush to the drive's permanent storage (F_FULLFSYNC), with plain fsync only where the file
/// system or the descriptor cannot do it (ENOTSUP, ENOTTY, EINVAL); any other error is the
/// failure itself. Elsewhere fsync. An interrupted call is made again.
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

/// The effective user of the process. The library asks it here alone, for the one entry
/// point that decides its privilege for itself (the configuration writer); every other
/// caller is told by its program.
uid_t EffectiveUser();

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
/// macOS lists such rights apart from the mode; elsewhere always Safe.
EAccessList CheckDirectoryAccessList(int directory, uid_t user);

}  // namespace platform
}  // namespace yel
