// The rules of an access control list's entries, the same on every system: which grants to
// someone other than root and the trusted user root refuses, for a directory it looks names
// up in, a directory it makes files in, and a file it reads.
#include "yel/PlatformAccessList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace yel {
namespace platform {
namespace {

// Who an entry names: a group, root, the trusted user, or a UUID that names no one known
// (which the system reads as no one's, and the rules as someone else's).
enum EWho { cStaff, cRoot, cTrustedUser, cUnknown };

AccessEntry Entry(bool allows, EWho who, unsigned rights, unsigned inheritance = 0) {
    AccessEntry entry;
    entry.allows = allows;
    entry.rights = rights;
    entry.inheritance = inheritance;
    entry.namesRoot = who == cRoot;
    entry.namesTrustedUser = who == cTrustedUser;
    return entry;
}

AccessEntry Allow(EWho who, unsigned rights, unsigned inheritance = 0) {
    return Entry(true, who, rights, inheritance);
}

const unsigned cToFiles = cInheritedByFiles;
const unsigned cToDirectories = cInheritedByDirectories;
const unsigned cOnlyToFiles = cInheritedByFiles | cOnlyInherited;
const unsigned cOnlyToDirectories = cInheritedByDirectories | cOnlyInherited;

const EAccessTarget cLookups = EAccessTarget::Directory;
const EAccessTarget cNewFiles = EAccessTarget::DirectoryForNewFiles;
const EAccessTarget cFile = EAccessTarget::File;

TEST(PlatformAccessList, VerdictOnTheEntries) {
    const struct {
        const char* name;
        std::vector<AccessEntry> entries;
        EAccessTarget target;
        EAccessList verdict;
    } rows[] = {
        {"no entries", {}, cNewFiles, EAccessList::Safe},
        // A directory root looks names up in.
        {"adding files, by staff", {Allow(cStaff, cRightWrite)}, cLookups, EAccessList::GrantsEntryChanges},
        {"adding subdirectories, by staff",
         {Allow(cStaff, cRightAppend)},
         cLookups,
         EAccessList::GrantsEntryChanges},
        {"deleting entries, by staff",
         {Allow(cStaff, cRightDeleteChild)},
         cLookups,
         EAccessList::GrantsEntryChanges},
        {"changing the ACL, by staff",
         {Allow(cStaff, cRightWriteSecurity)},
         cLookups,
         EAccessList::GrantsControl},
        {"changing the owner, by staff",
         {Allow(cStaff, cRightChangeOwner)},
         cLookups,
         EAccessList::GrantsControl},
        {"nothing that matters, by staff", {Allow(cStaff, 0)}, cLookups, EAccessList::Safe},
        {"everything, by root", {Allow(cRoot, ~0u)}, cLookups, EAccessList::Safe},
        {"everything, by the trusted user", {Allow(cTrustedUser, ~0u)}, cLookups, EAccessList::Safe},
        {"everything denied to staff", {Entry(false, cStaff, ~0u)}, cLookups, EAccessList::Safe},
        {"adding files, by an unknown qualifier",
         {Allow(cUnknown, cRightWrite)},
         cLookups,
         EAccessList::GrantsEntryChanges},
        {"only-inherit write by staff, where no file is made",
         {Allow(cStaff, cRightWrite | cRightDeleteChild | cRightWriteSecurity, cOnlyToFiles)},
         cLookups,
         EAccessList::Safe},
        {"inherited write by staff also grants on the directory itself",
         {Allow(cStaff, cRightWrite, cToFiles)},
         cLookups,
         EAccessList::GrantsEntryChanges},
        // A directory root makes files in.
        {"only-inherit write by staff",
         {Allow(cStaff, cRightWrite, cOnlyToFiles)},
         cNewFiles,
         EAccessList::GrantsToNewFiles},
        {"only-inherit append by staff, to subdirectories",
         {Allow(cStaff, cRightAppend, cOnlyToDirectories)},
         cNewFiles,
         EAccessList::GrantsToNewFiles},
        {"only-inherit change of the ACL by staff",
         {Allow(cStaff, cRightWriteSecurity, cOnlyToFiles)},
         cNewFiles,
         EAccessList::GrantsToNewFiles},
        {"only-inherit change of the owner by staff",
         {Allow(cStaff, cRightChangeOwner, cOnlyToDirectories)},
         cNewFiles,
         EAccessList::GrantsToNewFiles},
        {"inherited write by staff, on the directory too",
         {Allow(cStaff, cRightWrite, cToDirectories)},
         cNewFiles,
         EAccessList::GrantsEntryChanges},
        {"inherited ACL change by staff, on the directory too",
         {Allow(cStaff, cRightWriteSecurity, cToFiles)},
         cNewFiles,
         EAccessList::GrantsControl},
        {"only-inherit write by root",
         {Allow(cRoot, cRightWrite, cOnlyToFiles)},
         cNewFiles,
         EAccessList::Safe},
        {"only-inherit write by the trusted user",
         {Allow(cTrustedUser, cRightWrite, cOnlyToFiles)},
         cNewFiles,
         EAccessList::Safe},
        {"only-inherit write by an unknown qualifier",
         {Allow(cUnknown, cRightWrite, cOnlyToFiles)},
         cNewFiles,
         EAccessList::GrantsToNewFiles},
        {"only-inherit write denied to staff",
         {Entry(false, cStaff, cRightWrite, cOnlyToFiles)},
         cNewFiles,
         EAccessList::Safe},
        {"only-inherit deleting, which a file does not take",
         {Allow(cStaff, cRightDeleteChild, cOnlyToFiles)},
         cNewFiles,
         EAccessList::Safe},
        {"only-inherit read-only by staff", {Allow(cStaff, 0, cOnlyToFiles)}, cNewFiles, EAccessList::Safe},
        {"only-inherit write that nothing inherits",
         {Allow(cStaff, cRightWrite, cOnlyInherited)},
         cNewFiles,
         EAccessList::Safe},
        // A file root reads.
        {"writing the file, by staff", {Allow(cStaff, cRightWrite)}, cFile, EAccessList::GrantsWriting},
        {"appending to the file, by staff", {Allow(cStaff, cRightAppend)}, cFile, EAccessList::GrantsWriting},
        {"changing the file's ACL, by staff",
         {Allow(cStaff, cRightWriteSecurity)},
         cFile,
         EAccessList::GrantsControl},
        {"changing the file's owner, by staff",
         {Allow(cStaff, cRightChangeOwner)},
         cFile,
         EAccessList::GrantsControl},
        {"deleting children, which a file has not",
         {Allow(cStaff, cRightDeleteChild)},
         cFile,
         EAccessList::Safe},
        {"writing the file, by its owner", {Allow(cTrustedUser, cRightWrite)}, cFile, EAccessList::Safe},
        {"writing the file, denied to staff", {Entry(false, cStaff, cRightWrite)}, cFile, EAccessList::Safe},
        // Order: the first entry that grants decides. A deny does not take back a later
        // allow, since whom it covers cannot be told from the entries.
        {"a deny, then an allow of staff",
         {Entry(false, cStaff, cRightWrite), Allow(cStaff, cRightWrite)},
         cFile,
         EAccessList::GrantsWriting},
        {"safe entries, then one that grants",
         {Allow(cRoot, ~0u), Allow(cStaff, 0), Allow(cStaff, cRightChangeOwner, cOnlyToFiles)},
         cNewFiles,
         EAccessList::GrantsToNewFiles},
        {"the first of two grants",
         {Allow(cStaff, cRightChangeOwner), Allow(cStaff, cRightWrite)},
         cLookups,
         EAccessList::GrantsControl},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(JudgeAccessList(row.entries, row.target), row.verdict) << row.name;
    }
}

}  // namespace
}  // namespace platform
}  // namespace yel
