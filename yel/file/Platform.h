// The file layer's policy over the system's calls where systems differ in what the calls
// can do: making a file durable, reserving space and making sure of room before a file is
// overwritten, keeping a file's security metadata, the set-ID test and the verdict on a
// file's or a directory's access control list. The calls themselves go through the seam
// (System.h), whose platform implementation holds the one branch per system; the rules here
// are the same code everywhere.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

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

/// Makes sure, before the file open as `fd` is overwritten in place, that its volume has room
/// for both its old content of `oldSize` bytes and its new one of `newSize`: where the file
/// shares its blocks with a clone or a snapshot (APFS), overwriting needs new blocks for every
/// byte, and a failed rewrite writes the old bytes back. False when there is less, or when the
/// room cannot be told (an input/output error). Where reserving (ReserveSpace) covers what
/// overwriting needs (Linux) the system is not asked, and nothing more is required.
bool HasRoomToOverwrite(int fd, std::size_t oldSize, std::size_t newSize);

/// Fills `buffer` (at most 256 bytes) from the system's random source; false when it fails.
bool FillRandom(void* buffer, std::size_t size);

/// True when the process was started set-user-ID or set-group-ID, as the system recorded it
/// at start.
bool IsSetIdExecution();

/// How the keeping of a file's security metadata ended.
enum class EKeepResult {
    Kept,
    /// The system refused to give the copy something the original has (an owner or group
    /// the caller may not give, an attribute, ACL or file flag it may not set, or one it took
    /// and did not keep).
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
    Flags,
    Mode,
};

/// How the keeping of the metadata ended, and where it stopped when it did not succeed.
struct MetadataKept {
    EKeepResult result;
    EMetadata notKept;
    /// With Kept: the extended attributes that the copy goes without all the same, those that
    /// the system refused to it (EPERM, EACCES) and says a file saved in place of its
    /// original need not carry (System::CarriedOnSave), such as the ones it manages itself.
    std::vector<std::string> leftOut = {};
};

/// Gives the file open for writing as `copy` the owner and group in `status`, the extended
/// attributes and access control list of the file open as `original` (of which `status` is
/// the fstat), the file flags in `status` that a replacement keeps (cKeptFileFlags), and the
/// mode in `status`, in that order. An ACL that the copy inherited from its directory is
/// removed where the original has none. Where the ACL is not an extended attribute (macOS) it
/// is set on its own and read back: a copy whose ACL differs from the original's could not
/// keep it; a volume that holds no ACL (ENOENT, EOPNOTSUPP) has none to keep, and one that
/// the caller may not read (EACCES) cannot be kept. A flag refused to the copy could not be
/// kept, unless the copy has the kept flags of the original already.
MetadataKept KeepSecurityMetadata(int original, const struct stat& status, int copy);

/// Gives the new file open for writing as `copy` the access control list of the file open
/// as `original` (an empty one where that has none), for a caller that has written nothing
/// to it yet. Where the ACL is no extended attribute (macOS), an entry inherited from the
/// directory, which the creation mode does not hold back, would let another user open the
/// file for writing while it is filled; KeepSecurityMetadata checks the list again. Where
/// it is one (Linux), the creation mode masks what a new file inherits, and this does
/// nothing.
MetadataKept KeepAccessListBeforeContent(int original, int copy);

/// What an access control list lets others do to the file or directory that carries it.
enum class EAccessList {
    /// No ACL, or one that grants nothing dangerous to anyone but root and the trusted user.
    Safe,
    /// The ACL, or one of its entries, cannot be read: it may grant anything.
    Unreadable,
    /// It lets someone else add or remove entries of the directory.
    GrantsEntryChanges,
    /// It lets someone else change the ACL itself (and with it the mode) or the owner.
    GrantsControl,
    /// It lets someone else write the file.
    GrantsWriting,
    /// An entry that files or directories made in the directory inherit lets someone else
    /// write them, or change their ACL or owner.
    GrantsToNewFiles,
};

/// What root does with the file or directory whose ACL is judged, which decides what is
/// dangerous in it.
enum class EAccessTarget {
    /// A directory that root only looks names up in.
    Directory,
    /// A directory that root makes files in (the list's, root's lock directory): the entries
    /// that new files inherit count too.
    DirectoryForNewFiles,
    /// A file that root reads (a configuration, a lock file).
    File,
};

/// The verdict on the access control list of the open file or directory `fd`, trusting
/// root and `user`: JudgeAccessList over the entries the seam reads. No list, or a volume
/// that cannot hold one, is Safe; a list that cannot be read is Unreadable. Only macOS lists
/// such rights apart from the mode (a Linux ACL's grants to others show in the mode's group
/// bits, and the creation mode masks what a new file inherits); elsewhere always Safe.
/// For a grant, `grantee` (when not null) receives whom the entry names (JudgeAccessList).
EAccessList CheckAccessList(int fd, uid_t user, EAccessTarget target, std::string* grantee = nullptr);

/// Whom the POSIX access control list of the open file or directory `fd` lets write it
/// besides root, `owner` and the owning group, as "user 1000" or "group 50"; empty when no
/// such entry, or no list, can be read. Where such a list exists (Linux), the mode's group
/// bits show the most it grants to any entry, so a group-writable mode can stand for any of
/// them; elsewhere always empty.
std::string FindAccessListWriter(int fd, uid_t owner);

/// The verdict on `list`, read for root and a trusted user, for what root does with its file
/// or directory (`target`): that of the first entry, in order, that is not Safe. An entry
/// that cannot be read is Unreadable, whomever it names. Otherwise only an entry that allows
/// someone but root and the trusted user counts: on a directory, adding or deleting entries
/// (GrantsEntryChanges), changing the ACL or the owner (GrantsControl); under
/// DirectoryForNewFiles also an entry that new files or subdirectories inherit, only
/// inherited or not, that grants writing, appending, changing the ACL or the owner
/// (GrantsToNewFiles); on a file, writing or appending (GrantsWriting), changing the ACL or
/// the owner (GrantsControl). An entry that is only inherited grants nothing on what
/// carries it. For a grant, `grantee` (when not null) receives whom the entry names, as the
/// seam read it (on macOS its UUID: "the user or group ABCDEFAB-CDEF-ABCD-EFAB-CDEF00000014"),
/// or that the system cannot name it.
EAccessList JudgeAccessList(const AccessList& list, EAccessTarget target, std::string* grantee = nullptr);

}  // namespace platform
}  // namespace yel
