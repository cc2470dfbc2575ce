// The platform interface through its fault seam, the same on every system: the failure table
// that the preloaded shim drives through whole runs on Linux, driven here in-process through
// the entry points of the update (a locked open, then a replacement by rename with and
// without privilege, or a rewrite in place) and of the configuration writer, for every step
// of the table; and the
// interface's own promises (the sync's fallback, what reserving refuses, what the keeping of
// metadata reports, the ACL check failing closed).
#include "yel/Platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <membership.h>
#include <sys/acl.h>
#endif

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tests/support/ExtendedAttributes.h"
#include "tests/support/FaultTable.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedTempDir.h"
#include "tests/support/TempDirTest.h"
#include "yel/FileDescriptor.h"
#include "yel/FileLock.h"
#include "yel/FileReplace.h"
#include "yel/OpenedFile.h"
#include "yel/PlatformFault.h"
#include "yel/TemporaryFile.h"

namespace yel {
namespace platform {
namespace {

const char cAttribute[] = "user.harlowmere-test";

// The seam's call for a step of the table.
std::optional<ECall> SeamCallOf(const std::string& call) {
    static const std::map<std::string, ECall> calls = {
        {"open", ECall::Open},
        {"write", ECall::Write},
        {"short-write", ECall::ShortWrite},
        {"pread", ECall::Read},
        {"fstatat", ECall::Look},
        {"unlinkat", ECall::Remove},
        {"flock", ECall::Lock},
        {"renameat", ECall::Rename},
        {"ftruncate", ECall::Truncate},
        {"fsync", ECall::Sync},
        {"sync_file_range", ECall::Writeback},
        {"fallocate", ECall::Reserve},
        {"getentropy", ECall::Random},
        {"fchown", ECall::ChangeOwner},
        {"fchmod", ECall::ChangeMode},
        {"flistxattr", ECall::ListAttributes},
        {"fgetxattr", ECall::ReadAttribute},
        {"fsetxattr", ECall::WriteAttribute},
#if defined(__APPLE__)
        // The ACL step, which begins by reading the original's list where the ACL is no attribute.
        {"fremovexattr", ECall::ReadAccessList},
#else
        {"fremovexattr", ECall::RemoveAttribute},
#endif
    };
    const auto found = calls.find(call);
    return found != calls.end() ? std::optional<ECall>(found->second) : std::nullopt;
}

// Large enough to be written in several slices, so that each writeback hint can fail in turn;
// the new content larger by more than any allocation unit, so that reserving it asks for space.
const std::string cOld(std::size_t(5) << 19, 'o');
const std::string cNew = cOld + std::string(std::size_t(1) << 20, 'n');

// The update's steps: the list opened and locked, then replaced by rename only (as under
// root) or not. Root's lock files are left out: the list's own lock is the one taken, and
// no one holds it, so a refused attempt is tried again well within the wait.
EReplaceResult Update(const std::string& path, bool renameOnly) {
    LockSettings settings;
    settings.patience = std::chrono::seconds(10);
    const UpdateOpening opening = OpenLockedForUpdate(path, false, settings);
    if (opening.result != EUpdateOpening::Locked) {
        ADD_FAILURE() << path << " was not locked";
        return EReplaceResult::CannotOpen;
    }
    ReplaceOptions options;
    options.renameOnly = renameOnly;
    return ReplaceFileContent(*opening.file, cOld, {cNew}, geteuid(), options);
}

// The configuration writer's steps, which take the privilege the tests run with.
EReplaceResult WriteConfiguration(const std::string& path, bool) {
    return ReplaceFileContent(path, cNew.data(), cNew.size(), geteuid());
}

/// A replacement of one file in-process, through the entry point of the run that takes it: by
/// rename, with or without privilege, or in place.
struct Scenario {
    const char* label;
    unsigned kind;
    bool privileged;
    EReplaceResult (*replace)(const std::string& path, bool renameOnly);
};

const Scenario cScenarios[] = {
    {"update by rename", testkit::cUpdateByRename, false, Update},
    {"update by rename, privileged", testkit::cUpdateByRename, true, Update},
    {"update in place", testkit::cUpdateInPlace, false, Update},
    {"configuration writer", testkit::cWriterByRename, geteuid() == 0, WriteConfiguration},
    // Under root the writer replaces by rename only, so this one runs without privilege only.
    {"configuration writer in place", testkit::cWriterInPlace, false, WriteConfiguration},
};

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

SeamRun ReplaceWithFault(const Scenario& scenario, ECall call, int nth, int error) {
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
    FailCallForTesting(call, nth, error);
    run.result = scenario.replace(path, scenario.privileged);
    run.fired = EndFaultForTesting();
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
TEST(PlatformSeam, EveryFailingStepOfTheTableLeavesTheFileAsItWas) {
    int injected = 0;
    for (const Scenario& scenario : cScenarios) {
        if (scenario.kind == testkit::cWriterInPlace && geteuid() == 0) {
            std::printf("%s: skipped, root's writer replaces by rename only\n", scenario.label);
            continue;
        }
        for (const testkit::Fault& fault : testkit::FaultTable()) {
            const std::optional<ECall> call = SeamCallOf(fault.call);
            if (!call || (fault.takenBy & scenario.kind) == 0) {
                continue;
            }
            for (int nth = 1;; ++nth) {
                const std::string where = std::string(scenario.label) + ", " + fault.call + " #" +
                                          std::to_string(nth) + " failing with errno " +
                                          std::to_string(fault.error);
                const SeamRun run = ReplaceWithFault(scenario, *call, nth, fault.error);
                if (!run.attribute && fault.needsAttribute) {
                    std::printf("%s: skipped, the file system takes no extended attribute\n", where.c_str());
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
                if (Recovers(fault, scenario) || (run.result == EReplaceResult::Replaced && nth > 1)) {
                    EXPECT_EQ(run.result, EReplaceResult::Replaced) << where;
                    EXPECT_TRUE(run.content == cNew) << where;
                    continue;
                }
                // The writer's looks at the name on its way to the file are refused as an open is.
                const bool opening =
                    std::string(fault.call) == "open" || std::string(fault.call) == "fstatat";
                EXPECT_EQ(run.result, opening ? EReplaceResult::CannotOpen : EReplaceResult::CannotWrite)
                    << where;
                EXPECT_TRUE(run.content == cOld) << where;
            }
        }
    }
    std::printf("faults injected through the seam: %d\n", injected);
    EXPECT_GT(injected, 0);
}

class PlatformTest : public testkit::TempDirTest {
protected:
    FileDescriptor OpenFile(const std::string& name, int flags) const {
        return FileDescriptor(open(PathOf(name).c_str(), flags | O_CLOEXEC, 0600));
    }
};

// The full flush falls back to fsync only where it cannot be done; any other error is the
// sync's failure, and an interruption is retried. Without the full flush (Linux) the first
// failing call is fsync itself.
TEST_F(PlatformTest, SyncFallsBackOnlyWhereTheFullFlushCannotBeDone) {
    struct Case {
        int error;
        bool synced;
    };
#if defined(__APPLE__)
    const Case cases[] = {{ENOTSUP, true}, {ENOTTY, true},  {EINVAL, true},
                          {EIO, false},    {ENOSPC, false}, {EINTR, true}};
#else
    const Case cases[] = {{ENOTSUP, false}, {ENOTTY, false}, {EINVAL, false},
                          {EIO, false},     {ENOSPC, false}, {EINTR, true}};
#endif
    const FileDescriptor file = OpenFile("file", O_WRONLY | O_CREAT);
    const FileDescriptor folder(open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    for (const Case& test : cases) {
        for (const int fd : {file.Get(), folder.Get()}) {
            FailCallForTesting(ECall::Sync, 1, test.error);
            EXPECT_EQ(SyncToDisk(fd), test.synced)
                << "errno " << test.error << (fd == file.Get() ? ", file" : ", folder");
            EXPECT_TRUE(EndFaultForTesting());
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
        FailCallForTesting(ECall::Reserve, 1, test.error);
        EXPECT_EQ(ReserveSpace(file.Get(), 1 << 20), test.reserved) << "errno " << test.error;
        EXPECT_TRUE(EndFaultForTesting()) << "errno " << test.error;
    }
    const FileDescriptor file = OpenFile("reserved", O_RDWR | O_CREAT | O_TRUNC);
    EXPECT_TRUE(ReserveSpace(file.Get(), 1 << 20));
    struct stat status = {};
    ASSERT_EQ(fstat(file.Get(), &status), 0);
    EXPECT_EQ(status.st_size, 0);
    // Nothing to reserve asks the system for nothing.
    FailCallForTesting(ECall::Reserve, 1, ENOSPC);
    EXPECT_TRUE(ReserveSpace(file.Get(), 0));
    EXPECT_FALSE(EndFaultForTesting());
#if defined(__APPLE__)
    // Only the bytes beyond what the file has allocated are asked for.
    if (status.st_blocks * 512 >= (1 << 20)) {
        FailCallForTesting(ECall::Reserve, 1, ENOSPC);
        EXPECT_TRUE(ReserveSpace(file.Get(), 1 << 20));
        EXPECT_FALSE(EndFaultForTesting());
    }
#endif
}

#if defined(__APPLE__)
// The ACL step begins by reading the original's list.
const ECall cAccessListStep = ECall::ReadAccessList;
#else
// The ACL step removes an inherited access ACL that the original had not.
const ECall cAccessListStep = ECall::RemoveAttribute;
#endif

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
        FailCallForTesting(test.call, 1, test.error);
        const MetadataKept kept = KeepSecurityMetadata(original.Get(), status, copy.Get());
        EXPECT_TRUE(EndFaultForTesting()) << "errno " << test.error;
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

// A list that cannot be read may grant anything, so it is unsafe; only macOS has such lists
// apart from the mode, and elsewhere the check never asks.
TEST_F(PlatformTest, AccessListThatCannotBeReadIsUnsafe) {
    const FileDescriptor folder(open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    EXPECT_EQ(CheckDirectoryAccessList(folder.Get(), geteuid()), EAccessList::Safe);
    FailCallForTesting(ECall::ReadAccessList, 1, EIO);
#if defined(__APPLE__)
    EXPECT_EQ(CheckDirectoryAccessList(folder.Get(), geteuid()), EAccessList::Unreadable);
    EXPECT_TRUE(EndFaultForTesting());
    // No list at all, or a volume that cannot hold one, is safe.
    for (const int none : {ENOENT, ENOTSUP}) {
        FailCallForTesting(ECall::ReadAccessList, 1, none);
        EXPECT_EQ(CheckDirectoryAccessList(folder.Get(), geteuid()), EAccessList::Safe) << none;
        EXPECT_TRUE(EndFaultForTesting());
    }
#else
    EXPECT_EQ(CheckDirectoryAccessList(folder.Get(), geteuid()), EAccessList::Safe);
    EXPECT_FALSE(EndFaultForTesting());
#endif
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
// owner, are unsafe; other rights, and entries that are only inherited, are not.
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
        EXPECT_EQ(CheckDirectoryAccessList(folder.Get(), geteuid()), test.verdict) << path;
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
    FailCallForTesting(ECall::WriteAccessList, 1, EPERM);
    const MetadataKept notKept = KeepSecurityMetadata(original.Get(), status, refused.Get());
    EXPECT_TRUE(EndFaultForTesting());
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
