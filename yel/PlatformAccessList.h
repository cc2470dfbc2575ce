// The rules by which the entries of an access control list give someone other than root and
// a trusted user a hold on what root reads or writes. The entries are plain values here, so
// that the rules are the same code, tested, on every system; CheckAccessList (Platform.h)
// turns the entries of a real list into them where the system has such lists (macOS).
#pragma once

#include <vector>

#include "yel/Platform.h"

namespace yel {
namespace platform {

/// The rights of an entry that matter to root, as bits. On a directory the first two are
/// the rights to add a file and to add a subdirectory, which share their bits with writing
/// and appending (macOS's ACL_ADD_FILE is ACL_WRITE_DATA).
enum EAccessRight : unsigned {
    cRightWrite = 1u << 0,
    cRightAppend = 1u << 1,
    cRightDeleteChild = 1u << 2,
    /// Changing the ACL and the mode.
    cRightWriteSecurity = 1u << 3,
    cRightChangeOwner = 1u << 4,
};

/// The inheritance flags of an entry of a directory, as bits.
enum EAccessInheritance : unsigned {
    /// New files in the directory inherit the entry.
    cInheritedByFiles = 1u << 0,
    /// New subdirectories inherit it.
    cInheritedByDirectories = 1u << 1,
    /// The entry is only passed on: it grants nothing on the directory itself.
    cOnlyInherited = 1u << 2,
};

/// One entry of an access control list.
struct AccessEntry {
    /// An entry that allows its rights; one that denies them grants nothing.
    bool allows = false;
    /// EAccessInheritance bits.
    unsigned inheritance = 0;
    /// EAccessRight bits.
    unsigned rights = 0;
    /// The entry names root, or the trusted user, as a user (a group is someone else).
    bool namesRoot = false;
    bool namesTrustedUser = false;
};

/// The verdict on `entries` for what root does with their file or directory (`target`):
/// the first entry, in order, that allows someone but root and the trusted user a right
/// that matters. On a directory: adding or deleting entries (GrantsEntryChanges), changing
/// the ACL or the owner (GrantsControl); under DirectoryForNewFiles also an entry that new
/// files or subdirectories inherit, only inherited or not, that grants writing, appending,
/// changing the ACL or the owner (GrantsToNewFiles). On a file: writing or appending
/// (GrantsWriting), changing the ACL or the owner (GrantsControl). An entry that is only
/// inherited grants nothing on what carries it.
EAccessList JudgeAccessList(const std::vector<AccessEntry>& entries, EAccessTarget target);

}  // namespace platform
}  // namespace yel
