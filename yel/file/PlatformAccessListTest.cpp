// The rules of an access control list's entries, the same on every system: which grants to
// someone other than root and the trusted user root refuses, for a directory it looks names
// up in, a directory it makes files in, and a file it reads; and an entry that cannot be
// read, which may grant anything.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "yel/file/Platform.h"
#include "yel/file/System.h"

namespace yel {
namespace platform {
namespace {

// Who an entry names: a group, another user, a UUID that names no one known (all three
// someone else to the rules, since the system's reading tells only root and the trusted
// user apart), root, or the trusted user.
enum EWho { cStaff, cAnotherUser, cUnknown, cRoot, cTrustedUser };

// How an entry is passed on, as bits.
enum EInheritance : unsigned {
    cToFiles = 1,
    cToDirectories = 2,
    cOnlyInherited = 4,
};
const unsigned cOnlyToFiles = cToFiles | cOnlyInherited;
const unsigned cOnlyToDirectories = cToDirectories | cOnlyInherited;

AccessEntry Entry(bool allows, EWho who, unsigned rights, unsigned inheritance = 0) {
    AccessEntry entry;
    entry.allows = allows;
    entry.rights = rights;
    entry.inheritedByFiles = (inheritance & cToFiles) != 0;
    entry.inheritedByDirectories = (inheritance & cToDirectories) != 0;
    entry.inheritOnly = (inheritance & cOnlyInherited) != 0;
    entry.namesRoot = who == cRoot;
    entry.namesTrustedUser = who == cTrustedUser;
    return entry;
}

AccessEntry Allow(EWho who, unsigned rights, unsigned inheritance = 0) {
    return Entry(true, who, rights, inheritance);
}

AccessEntry Unreadable(EWho who) {
    AccessEntry entry = Allow(who, 0);
    entry.unreadable = true;
    return entry;
}

const unsigned cWrite = cWriteOrAddFile;
const unsigned cAppend = cAppendOrAddSubdirectory;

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
        {"no entries, where root looks names up", {}, cLookups, EAccessList::Safe},
        // A directory root looks names up in.
        {"adding files, by staff", {Allow(cStaff, cWrite)}, cLookups, EAccessList::GrantsEntryChanges},
        {"adding subdirectories, by staff",
         {Allow(cStaff, cAppend)},
         cLookups,
         EAccessList::GrantsEntryChanges},
        {"deleting entries, by staff",
         {Allow(cStaff, cDeleteChild)},
         cLookups,
         EAccessList::GrantsEntryChanges},
        {"changing the ACL, by staff", {Allow(cStaff, cWriteSecurity)}, cLookups, EAccessList::GrantsControl},
        {"changing the owner, by staff", {Allow(cStaff, cChangeOwner)}, cLookups, EAccessList::GrantsControl},
        {"nothing that matters, by staff", {Allow(cStaff, 0)}, cLookups, EAccessList::Safe},
        {"everything, by root", {Allow(cRoot, ~0u)}, cLookups, EAccessList::Safe},
        {"adding files, by root", {Allow(cRoot, cWrite)}, cLookups, EAccessList::Safe},
        {"everything, by the trusted user", {Allow(cTrustedUser, ~0u)}, cLookups, EAccessList::Safe},
        {"changing the ACL, by the trusted user",
         {Allow(cTrustedUser, cWriteSecurity)},
         cLookups,
         EAccessList::Safe},
        {"adding files, by another user",
         {Allow(cAnotherUser, cWrite)},
         cLookups,
         EAccessList::GrantsEntryChanges},
        {"everything denied to staff", {Entry(false, cStaff, ~0u)}, cLookups, EAccessList::Safe},
        {"adding files and changing the owner denied to staff",
         {Entry(false, cStaff, cWrite | cChangeOwner)},
         cLookups,
         EAccessList::Safe},
        {"adding files, by an unknown qualifier",
         {Allow(cUnknown, cWrite)},
         cLookups,
         EAccessList::GrantsEntryChanges},
        {"only-inherit write by staff, where no file is made",
         {Allow(cStaff, cWrite | cDeleteChild | cWriteSecurity, cOnlyToFiles)},
         cLookups,
         EAccessList::Safe},
        {"only-inherit changes by staff that nothing inherits, where no file is made",
         {Allow(cStaff, cWrite | cDeleteChild | cWriteSecurity, cOnlyInherited)},
         cLookups,
         EAccessList::Safe},
        {"inherited write by staff also grants on the directory itself",
         {Allow(cStaff, cWrite, cToFiles)},
         cLookups,
         EAccessList::GrantsEntryChanges},
        // A directory root makes files in.
        {"only-inherit write by staff",
         {Allow(cStaff, cWrite, cOnlyToFiles)},
         cNewFiles,
         EAccessList::GrantsToNewFiles},
        {"only-inherit append by staff, to subdirectories",
         {Allow(cStaff, cAppend, cOnlyToDirectories)},
         cNewFiles,
         EAccessList::GrantsToNewFiles},
        {"only-inherit change of the ACL by staff",
         {Allow(cStaff, cWriteSecurity, cOnlyToFiles)},
         cNewFiles,
         EAccessList::GrantsToNewFiles},
        {"only-inherit change of the owner by staff",
         {Allow(cStaff, cChangeOwner, cOnlyToDirectories)},
         cNewFiles,
         EAccessList::GrantsToNewFiles},
        {"inherited write by staff, on the directory too",
         {Allow(cStaff, cWrite, cToDirectories)},
         cNewFiles,
         EAccessList::GrantsEntryChanges},
        {"inherited ACL change by staff, on the directory too",
         {Allow(cStaff, cWriteSecurity, cToFiles)},
         cNewFiles,
         EAccessList::GrantsControl},
        {"only-inherit write by root", {Allow(cRoot, cWrite, cOnlyToFiles)}, cNewFiles, EAccessList::Safe},
        {"only-inherit write by the trusted user",
         {Allow(cTrustedUser, cWrite, cOnlyToFiles)},
         cNewFiles,
         EAccessList::Safe},
        {"only-inherit write by an unknown qualifier",
         {Allow(cUnknown, cWrite, cOnlyToFiles)},
         cNewFiles,
         EAccessList::GrantsToNewFiles},
        {"only-inherit write denied to staff",
         {Entry(false, cStaff, cWrite, cOnlyToFiles)},
         cNewFiles,
         EAccessList::Safe},
        {"only-inherit deleting, which a file does not take",
         {Allow(cStaff, cDeleteChild, cOnlyToFiles)},
         cNewFiles,
         EAccessList::Safe},
        {"only-inherit read-only by staff", {Allow(cStaff, 0, cOnlyToFiles)}, cNewFiles, EAccessList::Safe},
        {"only-inherit write that nothing inherits",
         {Allow(cStaff, cWrite, cOnlyInherited)},
         cNewFiles,
         EAccessList::Safe},
        // A file root reads.
        {"writing the file, by staff", {Allow(cStaff, cWrite)}, cFile, EAccessList::GrantsWriting},
        {"appending to the file, by staff", {Allow(cStaff, cAppend)}, cFile, EAccessList::GrantsWriting},
        {"changing the file's ACL, by staff",
         {Allow(cStaff, cWriteSecurity)},
         cFile,
         EAccessList::GrantsControl},
        {"changing the file's owner, by staff",
         {Allow(cStaff, cChangeOwner)},
         cFile,
         EAccessList::GrantsControl},
        {"deleting children, which a file has not", {Allow(cStaff, cDeleteChild)}, cFile, EAccessList::Safe},
        {"writing the file, by its owner", {Allow(cTrustedUser, cWrite)}, cFile, EAccessList::Safe},
        {"writing the file, denied to staff", {Entry(false, cStaff, cWrite)}, cFile, EAccessList::Safe},
        // An entry that cannot be read may grant anything, whomever it seems to name.
        {"an unreadable entry", {Unreadable(cStaff)}, cLookups, EAccessList::Unreadable},
        {"an unreadable entry naming the trusted user",
         {Unreadable(cTrustedUser)},
         cLookups,
         EAccessList::Unreadable},
        {"an unreadable entry naming root, on a file", {Unreadable(cRoot)}, cFile, EAccessList::Unreadable},
        {"an unreadable entry, where root makes files",
         {Unreadable(cStaff)},
         cNewFiles,
         EAccessList::Unreadable},
        // Order: the first entry that grants decides. A deny does not take back a later
        // allow, since whom it covers cannot be told from the entries.
        {"a deny, then an allow of staff",
         {Entry(false, cStaff, cWrite), Allow(cStaff, cWrite)},
         cFile,
         EAccessList::GrantsWriting},
        {"safe entries, then one that grants",
         {Allow(cRoot, ~0u), Allow(cStaff, 0), Allow(cStaff, cChangeOwner, cOnlyToFiles)},
         cNewFiles,
         EAccessList::GrantsToNewFiles},
        {"the first of two grants",
         {Allow(cStaff, cChangeOwner), Allow(cStaff, cWrite)},
         cLookups,
         EAccessList::GrantsControl},
        {"the first unsafe entry after a safe one",
         {Allow(cStaff, 0), Allow(cStaff, cChangeOwner), Allow(cStaff, cWrite)},
         cLookups,
         EAccessList::GrantsControl},
        {"a grant before an unreadable entry",
         {Allow(cStaff, cWrite), Unreadable(cStaff)},
         cFile,
         EAccessList::GrantsWriting},
    };
    for (const auto& row : rows) {
        AccessList list;
        list.entries = row.entries;
        EXPECT_EQ(JudgeAccessList(list, row.target), row.verdict) << row.name;
    }
}

// A grant names the entry's user or group as the seam read it, or says that it cannot be
// named; a verdict without a grant leaves the name alone.
TEST(PlatformAccessList, GrantNamesItsEntry) {
    AccessEntry named = Allow(cStaff, cWrite);
    named.grantee = "the user or group ABCDEFAB-CDEF-ABCD-EFAB-CDEF00000014";
    const struct {
        const char* name;
        std::vector<AccessEntry> entries;
        EAccessList verdict;
        std::string grantee;
    } rows[] = {
        {"a named entry", {Allow(cRoot, ~0u), named}, EAccessList::GrantsEntryChanges, named.grantee},
        {"an entry without a name",
         {Allow(cStaff, cChangeOwner)},
         EAccessList::GrantsControl,
         "a user or group that the system cannot name"},
        {"no grant", {Allow(cTrustedUser, ~0u)}, EAccessList::Safe, "untouched"},
        {"an unreadable entry", {Unreadable(cStaff)}, EAccessList::Unreadable, "untouched"},
    };
    for (const auto& row : rows) {
        AccessList list;
        list.entries = row.entries;
        std::string grantee = "untouched";
        EXPECT_EQ(JudgeAccessList(list, cLookups, &grantee), row.verdict) << row.name;
        EXPECT_EQ(grantee, row.grantee) << row.name;
    }
}

}  // namespace
}  // namespace platform
}  // namespace yel
