// The platform interface through the seam's faulty implementation, the same on every
// system: the failure table, driven in-process through the entry points of the update (a
// locked open, then a replacement by rename with and without privilege, or a rewrite in
// place) and of the configuration writer, for every call of every step of the table; and
// the interface's own promises (the sync's fallback, what reserving refuses, what the
// keeping of metadata reports, the ACL check failing closed).
#include "yel/file/Platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <membership.h>
#include <sys/acl.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <initializer_list>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "quan/Exception.h"
#include "tests/support/ExtendedAttributes.h"
#include "tests/support/FaultTable.h"
#include "tests/support/FaultySystem.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedTempDir.h"
#include "tests/support/TempDirTest.h"
#include "yel/file/FileDescriptor.h"
#include "yel/file/FileLock.h"
#include "yel/file/FileReplace.h"
#include "yel/file/OpenedFile.h"
#include "yel/file/System.h"
#include "yel/file/TemporaryFile.h"

namespace yel {
namespace platform {
namespace {

const char cAttribute[] = "user.harlowmere-test";

// Large enough to be written in several slices, so that each writeback hint can fail in turn;
// the new content larger by more than any allocation unit, so that reserving it asks for space.
const std::string cOld(std::size_t(5) << 19, 'o');
const std::string cNew = cOld + std::string(std::size_t(1) << 20, 'n');

// The update's steps: the list opened and locked, then replaced by rename only (as under
// root) or not. Root's own lock directory is left out, since it is the system's.
// A list that cannot be opened is a replacement that could not open the file.
EReplaceResult Update(const std::string& path, bool renameOnly) {
    try {
        const OpenedFile file = OpenLockedForUpdate(path, false);
        return ReplaceFileContent(file, cOld, {cNew}, renameOnly);
    } catch (const quan::Exception& failure) {
        EXPECT_EQ(failure.code, quan::ERROR_FILE_OPEN);
        return EReplaceResult::CannotOpen;
    }
}

// The configuration writer's steps, which take the privilege the tests run with.
EReplaceResult WriteConfiguration(const std::string& path, bool) {
    return ReplaceFileContent(path, cNew.data(), cNew.size());
}

/// A replacement of one file in-process, through the entry point of the run that takes it: by
/// rename, with or without privilege, or in place.
struct Scenario {
    const char* label;
    /// The label as a test name.
    const char* name;
    unsigned kind;
    bool privileged;
    EReplaceResult (*replace)(const std::string& path, bool renameOnly);
};

const Scenario cScenarios[] = {
    {"update by rename", "UpdateByRename", testkit::cUpdateByRename, false, Update},
    {"update by rename, privileged", "UpdateByRenamePrivileged", testkit::cUpdateByRename, true, Update},
    {"update in place", "UpdateInPlace", testkit::cUpdateInPlace, false, Update},
    {"configuration writer", "ConfigurationWriter", testkit::cWriterByRename, geteuid() == 0,
     WriteConfiguration},
    // Under root the writer replaces by rename only, so this one runs without privilege only.
    {"configuration writer in place", "ConfigurationWriterInPlace", testkit::cWriterInPlace, false,
     WriteConfiguration},
};

// Names the scenario in a test's listing.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.label; }

// A process id above any the system gives, so that its process is certainly gone.
const pid_t cGonePid = 999999999;

/// One replacement with the seam armed, in a fresh directory; `fired` says whether the fault
/// was injected, and `attribute` whether the file carried an extended attribute.
struct SeamRun {
    EReplaceResult result;
    bool fired;
    bool attribute;
    std::string content;
    std::set<std::string> namesBefore;
    std::set<std::string> namesAfter;
};

// The names in a directory but a stale temporary file's, which may be removed or kept.
std::set<std::string> NamesIn(const std::string& path, const std::string& stale) {
    const std::vector<std::string> names = testkit::ListNames(path);
    std::set<std::string> kept(names.begin(), names.end());
    kept.erase(stale);
    return kept;
}

SeamRun ReplaceWithFault(const Scenario& scenario, const testkit::Fault& fault, int nth) {
    const testkit::ScopedTempDir directory;
    const std::string path = directory.PathOf("list");
    testkit::WriteFile(path, cOld);
    SeamRun run{};
    run.attribute = testkit::SetAttribute(path, cAttribute, "kept");
    if ((scenario.kind & testkit::cInPlace) != 0 &&
        link(path.c_str(), directory.PathOf("second-name").c_str()) != 0) {
        ADD_FAILURE() << "cannot link " << path;
    }
    const std::string stale = TemporaryFileName(cGonePid, "list");
    testkit::WriteFile(directory.PathOf(stale), "left by a killed run");
    run.namesBefore = NamesIn(directory.Path(), stale);
    {
        testkit::FaultySystem seam;
        if (fault.call == ECall::Write && fault.error == testkit::cShortWrite) {
            seam.Shorten(testkit::NthCall(fault.call, nth));
        } else {
            seam.Fail(testkit::NthCall(fault.call, nth), fault.error);
        }
        run.result = scenario.replace(path, scenario.privileged);
        run.fired = seam.Fired();
    }
    run.content = testkit::ReadFile(path);
    run.namesAfter = NamesIn(directory.Path(), stale);
    return run;
}

bool Recovers(const testkit::Fault& fault, const Scenario& scenario) {
    return fault.recovery == testkit::ERecovery::Recovers ||
           (fault.recovery == testkit::ERecovery::RecoversWithoutPrivilege && !scenario.privileged);
}

// Each call of each step of the table that the interface makes fails in turn, until a
// replacement no longer reaches that call.
class PlatformSeam : public testing::TestWithParam<Scenario> {};

TEST_P(PlatformSeam, EveryFailingStepOfTheTableLeavesTheFileAsItWas) {
    const Scenario& scenario = GetParam();
    if (scenario.kind == testkit::cWriterInPlace && geteuid() == 0) {
        GTEST_SKIP() << "root's writer replaces by rename only";
    }
    int injected = 0;
    for (const testkit::Fault& fault : testkit::FaultTable()) {
        if ((fault.takenBy & scenario.kind) == 0) {
            continue;
        }
        const std::string step = std::string(scenario.label) + ", " + testkit::CallName(fault.call);
        const std::string how = fault.error == testkit::cShortWrite
                                    ? " cut short"
                                    : " failing with errno " + std::to_string(fault.error);
        bool failed = false, skipped = false;
        for (int nth = 1;; ++nth) {
            const std::string where = step + " #" + std::to_string(nth) + how;
            const SeamRun run = ReplaceWithFault(scenario, fault, nth);
            if (!run.attribute && fault.needsAttribute) {
                std::printf("%s: skipped, the file system takes no extended attribute\n", where.c_str());
                skipped = true;
                break;
            }
            EXPECT_EQ(run.namesAfter, run.namesBefore) << where << ": a temporary file is left";
            if (!run.fired) {
                EXPECT_GT(nth, 1) << where << ": the step is never taken";
                EXPECT_EQ(run.result, EReplaceResult::Replaced) << where;
                EXPECT_TRUE(run.content == cNew) << where;
                break;
            }
            ++injected;
            // A fault that the layer gets around (a directory opened for lookups only), or
            // one after the commit, leaves the new content; every other leaves the old.
            if (Recovers(fault, scenario) || run.result == EReplaceResult::Replaced) {
                EXPECT_EQ(run.result, EReplaceResult::Replaced) << where;
                EXPECT_TRUE(run.content == cNew) << where;
                continue;
            }
            failed = true;
            // The writer's looks at the name on its way to the file are refused as an open is.
            const bool opening = fault.call == ECall::Open || fault.call == ECall::LookAt;
            EXPECT_EQ(run.result, opening ? EReplaceResult::CannotOpen : EReplaceResult::CannotWrite)
                << where;
            EXPECT_TRUE(run.content == cOld) << where;
        }
        EXPECT_TRUE(failed || skipped || Recovers(fault, scenario)) << step << how << ": no run fails";
    }
    std::printf("faults injected through the seam: %d\n", injected);
    EXPECT_GT(injected, 0);
}

INSTANTIATE_TEST_SUITE_P(Scenarios, PlatformSeam, testing::ValuesIn(cScenarios),
                         [](const testing::TestParamInfo<Scenario>& info) {
                             return std::string(info.param.name);
                         });

class PlatformTest : public testkit::TempDirTest {
protected:
    FileDescriptor OpenFile(const std::string& name, int flags) const {
        return FileDescriptor(open(PathOf(name).c_str(), flags | O_CLOEXEC, 0600));
    }
};

// The full flush falls back to fsync only where it cannot be done; any other error is the
// sync's failure, and an interruption is retried.
TEST_F(PlatformTest, SyncFallsBackOnlyWhereTheFullFlushCannotBeDone) {
    const struct {
        int error;
        bool synced;
    } cases[] = {{ENOTSUP, true}, {ENOTTY, true},  {EINVAL, true},
                 {EIO, false},    {ENOSPC, false}, {EINTR, true}};
    const FileDescriptor file = OpenFile("file", O_WRONLY | O_CREAT);
    const FileDescriptor folder(open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const auto& test : cases) {
        for (const int fd : {file.Get(), folder.Get()}) {
            const std::string where =
                "errno " + std::to_string(test.error) + (fd == file.Get() ? ", file" : ", folder");
            testkit::FaultySystem seam;
            seam.Fail(testkit::NthCall(ECall::FullSync, 1), test.error);
            EXPECT_EQ(SyncToDisk(fd), test.synced) << where;
            EXPECT_TRUE(seam.Fired()) << where;
            // Plain fsync only where the full flush cannot be done; and a failing one fails.
            const bool fallsBack = test.synced && test.error != EINTR;
            EXPECT_EQ(seam.Calls(ECall::Sync), fallsBack ? 1 : 0) << where;
            if (fallsBack) {
                seam.Reset();
                seam.Fail(testkit::NthCall(ECall::FullSync, 1), test.error);
                seam.Fail(testkit::NthCall(ECall::Sync, 1), EIO);
                EXPECT_FALSE(SyncToDisk(fd)) << where;
                EXPECT_TRUE(seam.Fired()) << where;
            }
        }
    }
}

// Only a lack of space (or an input/output error) refuses; a file system that cannot reserve
// does not. The file's length never changes.
TEST_F(PlatformTest, ReservingFailsOnlyForLackOfSpace) {
    const struct {
        int error;
        bool reserved;
    } cases[] = {{ENOSPC, false}, {EDQUOT, false},    {EFBIG, false},
                 {EIO, false},    {EOPNOTSUPP, true}, {EINVAL, true}};
    for (const auto& test : cases) {
        const FileDescriptor file = OpenFile("reserved", O_RDWR | O_CREAT | O_TRUNC);
        testkit::FaultySystem seam;
        seam.Fail(testkit::NthCall(ECall::Reserve, 1), test.error);
        EXPECT_EQ(ReserveSpace(file.Get(), 1 << 20), test.reserved) << "errno " << test.error;
        EXPECT_TRUE(seam.Fired()) << "errno " << test.error;
    }
    const FileDescriptor file = OpenFile("reserved", O_RDWR | O_CREAT | O_TRUNC);
    EXPECT_TRUE(ReserveSpace(file.Get(), 1 << 20));
    struct stat status = {};
    ASSERT_EQ(fstat(file.Get(), &status), 0);
    EXPECT_EQ(status.st_size, 0);
    // Nothing to reserve asks the system for nothing.
    const testkit::FaultySystem seam;
    EXPECT_TRUE(ReserveSpace(file.Get(), 0));
    EXPECT_EQ(seam.Calls(), 0);
}

// The ACL step removes an inherited access ACL that the original had not where the ACL is
// an attribute, and otherwise begins by reading the original's list.
const ECall cAccessListStep =
    cAccessListAttribute != nullptr ? ECall::RemoveAttribute : ECall::ReadAccessList;

// The result names the part that could not be kept, and tells a refusal from a failure.
TEST_F(PlatformTest, KeepingMetadataSaysWhatCouldNotBeKept) {
    const struct {
        ECall call;
        int error;
        bool needsAttribute;
        EKeepResult result;
        EMetadata notKept;
    } cases[] = {
        {ECall::ChangeOwner, EPERM, false, EKeepResult::CannotKeep, EMetadata::Owner},
        {ECall::ChangeOwner, EIO, false, EKeepResult::Failed, EMetadata::Owner},
        {ECall::ListAttributes, EIO, false, EKeepResult::Failed, EMetadata::ExtendedAttributes},
        {ECall::ListAttributes, ENOTSUP, false, EKeepResult::Kept, EMetadata::None},
        {ECall::ReadAttribute, EIO, true, EKeepResult::Failed, EMetadata::ExtendedAttributes},
        {ECall::WriteAttribute, EPERM, true, EKeepResult::CannotKeep, EMetadata::ExtendedAttributes},
        {ECall::WriteAttribute, ENOTSUP, true, EKeepResult::CannotKeep, EMetadata::ExtendedAttributes},
        {cAccessListStep, EIO, false, EKeepResult::Failed, EMetadata::AccessList},
        {ECall::ChangeMode, EPERM, false, EKeepResult::CannotKeep, EMetadata::Mode},
        {ECall::ChangeMode, EIO, false, EKeepResult::Failed, EMetadata::Mode},
    };
    const std::string originalPath = Write("original", "old");
    ASSERT_EQ(chmod(originalPath.c_str(), 0640), 0);
    const bool attribute = testkit::SetAttribute(originalPath, cAttribute, "kept");
    const FileDescriptor original = OpenFile("original", O_RDONLY);
    struct stat status = {};
    ASSERT_EQ(fstat(original.Get(), &status), 0);
    for (const auto& test : cases) {
        if (test.needsAttribute && !attribute) {
            continue;
        }
        const FileDescriptor copy = OpenFile("copy", O_WRONLY | O_CREAT | O_TRUNC);
        testkit::FaultySystem seam;
        seam.Fail(testkit::NthCall(test.call, 1), test.error);
        const MetadataKept kept = KeepSecurityMetadata(original.Get(), status, copy.Get());
        EXPECT_TRUE(seam.Fired()) << "errno " << test.error;
        EXPECT_EQ(kept.result, test.result) << "errno " << test.error;
        EXPECT_EQ(kept.notKept, test.notKept) << "errno " << test.error;
        unlink(PathOf("copy").c_str());
    }
    const FileDescriptor copy = OpenFile("copy", O_WRONLY | O_CREAT | O_TRUNC);
    const MetadataKept kept = KeepSecurityMetadata(original.Get(), status, copy.Get());
    EXPECT_EQ(kept.result, EKeepResult::Kept);
    EXPECT_EQ(kept.notKept, EMetadata::None);
    struct stat copied = {};
    ASSERT_EQ(fstat(copy.Get(), &copied), 0);
    EXPECT_EQ(copied.st_mode & 07777, 0640u);
    EXPECT_EQ(testkit::AttributeOf(PathOf("copy"), cAttribute), attribute ? "kept" : "");
}

// A list that cannot be read may grant anything, so it is unsafe; none at all, or a volume
// that cannot hold one, is safe.
TEST_F(PlatformTest, AccessListThatCannotBeReadIsUnsafe) {
    const FileDescriptor folder(open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(CheckDirectoryAccessList(folder.Get(), geteuid()), EAccessList::Safe);
    const struct {
        int error;
        EAccessList verdict;
    } cases[] = {{EIO, EAccessList::Unreadable}, {ENOENT, EAccessList::Safe}, {ENOTSUP, EAccessList::Safe}};
    for (const auto& test : cases) {
        testkit::FaultySystem seam;
        seam.Fail(testkit::NthCall(ECall::ReadAccessList, 1), test.error);
        EXPECT_EQ(CheckDirectoryAccessList(folder.Get(), geteuid()), test.verdict) << "errno " << test.error;
        EXPECT_TRUE(seam.Fired()) << "errno " << test.error;
    }
}

// The verdict on the entries of a list, the same on every system: grants to someone else of
// adding or deleting entries, or of changing the list or the owner, are unsafe, and so is an
// entry that cannot be read; other rights, denials, entries that are only inherited and
// grants to root or the trusted user are not. The first unsafe entry decides.
TEST(PlatformAccessList, GrantsToOthersOfChangingTheDirectoryAreUnsafe) {
    const uid_t user = 501;
    const auto allowing = [](unsigned rights) {
        AccessEntry entry;
        entry.allows = true;
        entry.rights = rights;
        return entry;
    };
    const auto naming = [](AccessEntry entry, uid_t named) {
        entry.namesUser = true;
        entry.user = named;
        return entry;
    };
    AccessEntry unreadable;
    unreadable.unreadable = true;
    AccessEntry inheritOnly = allowing(cAddFile | cDeleteChild | cWriteSecurity);
    inheritOnly.inheritOnly = true;
    AccessEntry denial = allowing(cAddFile | cChangeOwner);
    denial.allows = false;
    const struct {
        const char* label;
        std::vector<AccessEntry> entries;
        EAccessList verdict;
    } cases[] = {
        {"add a file", {allowing(cAddFile)}, EAccessList::GrantsEntryChanges},
        {"add a subdirectory", {allowing(cAddSubdirectory)}, EAccessList::GrantsEntryChanges},
        {"delete a child", {allowing(cDeleteChild)}, EAccessList::GrantsEntryChanges},
        {"change the list", {allowing(cWriteSecurity)}, EAccessList::GrantsControl},
        {"change the owner", {allowing(cChangeOwner)}, EAccessList::GrantsControl},
        {"other rights", {allowing(0)}, EAccessList::Safe},
        {"only inherited", {inheritOnly}, EAccessList::Safe},
        {"a denial", {denial}, EAccessList::Safe},
        {"to root", {naming(allowing(cAddFile), 0)}, EAccessList::Safe},
        {"to the user", {naming(allowing(cWriteSecurity), user)}, EAccessList::Safe},
        {"to another user", {naming(allowing(cAddFile), user + 1)}, EAccessList::GrantsEntryChanges},
        {"unreadable", {unreadable}, EAccessList::Unreadable},
        {"unreadable, naming the user", {naming(unreadable, user)}, EAccessList::Unreadable},
        {"none", {}, EAccessList::Safe},
        {"the first unsafe entry",
         {allowing(0), allowing(cChangeOwner), allowing(cAddFile)},
         EAccessList::GrantsControl},
    };
    for (const auto& test : cases) {
        AccessList list;
        list.entries = test.entries;
        EXPECT_EQ(JudgeDirectoryAccessList(list, user), test.verdict) << test.label;
    }
}

#if defined(__APPLE__)
// The group "staff" of macOS: someone else than root and the user.
const gid_t cOtherGroup = 20;

// Gives the open file or directory `fd` one entry that allows `group` the `rights`, only
// inherited when `inheritOnly`; false when the file system takes no ACL.
bool GiveEntry(int fd, gid_t group, std::initializer_list<acl_perm_t> rights, bool inheritOnly) {
    acl_t list = acl_init(1);
    acl_entry_t entry;
    acl_permset_t permissions;
    acl_flagset_t flags;
    uuid_t uuid;
    bool made = list != nullptr && acl_create_entry(&list, &entry) == 0 &&
                acl_set_tag_type(entry, ACL_EXTENDED_ALLOW) == 0 && mbr_gid_to_uuid(group, uuid) == 0 &&
                acl_set_qualifier(entry, uuid) == 0 && acl_get_permset(entry, &permissions) == 0 &&
                acl_get_flagset_np(entry, &flags) == 0;
    for (const acl_perm_t right : rights) {
        made = made && acl_add_perm(permissions, right) == 0;
    }
    if (inheritOnly) {
        made = made && acl_add_flag_np(flags, ACL_ENTRY_DIRECTORY_INHERIT) == 0 &&
               acl_add_flag_np(flags, ACL_ENTRY_ONLY_INHERIT) == 0;
    }
    made = made && acl_set_permset(entry, permissions) == 0 && acl_set_flagset_np(entry, flags) == 0 &&
           acl_set_fd_np(fd, list, ACL_TYPE_EXTENDED) == 0;
    if (list != nullptr) {
        acl_free(list);
    }
    return made;
}

// Grants to someone else of adding or deleting entries, or of changing the list or the
// owner, are unsafe, and the entry's group is named; other rights, and entries that are only
// inherited, are not.
TEST_F(PlatformTest, AccessListGrantsToOthersOfChangingTheDirectoryAreUnsafe) {
    const struct {
        std::initializer_list<acl_perm_t> rights;
        bool inheritOnly;
        EAccessList verdict;
    } cases[] = {
        {{ACL_ADD_FILE}, false, EAccessList::GrantsEntryChanges},
        {{ACL_ADD_SUBDIRECTORY}, false, EAccessList::GrantsEntryChanges},
        {{ACL_DELETE_CHILD}, false, EAccessList::GrantsEntryChanges},
        {{ACL_WRITE_SECURITY}, false, EAccessList::GrantsControl},
        {{ACL_CHANGE_OWNER}, false, EAccessList::GrantsControl},
        {{ACL_LIST_DIRECTORY, ACL_SEARCH, ACL_READ_ATTRIBUTES}, false, EAccessList::Safe},
        {{ACL_ADD_FILE, ACL_DELETE_CHILD, ACL_WRITE_SECURITY}, true, EAccessList::Safe},
    };
    int index = 0;
    for (const auto& test : cases) {
        const std::string path = PathOf("folder" + std::to_string(index++));
        ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        const FileDescriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!GiveEntry(folder.Get(), cOtherGroup, test.rights, test.inheritOnly)) {
            GTEST_SKIP() << "the file system takes no access control list here";
        }
        std::string grantee;
        EXPECT_EQ(CheckDirectoryAccessList(folder.Get(), geteuid(), &grantee), test.verdict) << path;
        EXPECT_EQ(grantee, test.verdict == EAccessList::Safe ? "" : "group " + std::to_string(cOtherGroup))
            << path;
    }
}

// The ACL is set on the copy and read back; a refusal to set it is one to keep it.
TEST_F(PlatformTest, AccessListIsCopiedOrReportedAsNotKept) {
    Write("original", "old");
    const FileDescriptor original = OpenFile("original", O_RDONLY);
    if (!GiveEntry(original.Get(), cOtherGroup, {ACL_READ_DATA}, false)) {
        GTEST_SKIP() << "the file system takes no access control list here";
    }
    struct stat status = {};
    ASSERT_EQ(fstat(original.Get(), &status), 0);
    const FileDescriptor refused = OpenFile("refused", O_WRONLY | O_CREAT);
    testkit::FaultySystem seam;
    seam.Fail(testkit::NthCall(ECall::WriteAccessList, 1), EPERM);
    const MetadataKept notKept = KeepSecurityMetadata(original.Get(), status, refused.Get());
    EXPECT_TRUE(seam.Fired());
    seam.Reset();
    EXPECT_EQ(notKept.result, EKeepResult::CannotKeep);
    EXPECT_EQ(notKept.notKept, EMetadata::AccessList);
    const FileDescriptor copy = OpenFile("copy", O_WRONLY | O_CREAT);
    EXPECT_EQ(KeepSecurityMetadata(original.Get(), status, copy.Get()).result, EKeepResult::Kept);
    const acl_t kept = acl_get_fd_np(copy.Get(), ACL_TYPE_EXTENDED);
    ASSERT_NE(kept, nullptr);
    acl_free(kept);
}
#endif

TEST(PlatformSetId, AnOrdinaryRunIsNotSetId) { EXPECT_FALSE(IsSetIdExecution()); }

}  // namespace
}  // namespace platform
}  // namespace yel
