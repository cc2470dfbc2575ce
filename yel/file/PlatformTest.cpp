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
#include <chrono>
#include <cstdint>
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
#include "yel/file/InPlaceRewrite.h"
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
// root) or not. Root's lock files are left out: the list's own lock is the one taken, and
// no one holds it, so a refused attempt is tried again well within the wait. A list that
// cannot be opened is a replacement that could not open the file.
EReplaceResult Update(const std::string& path, bool renameOnly) {
    LockSettings settings;
    settings.patience = std::chrono::seconds(10);
    try {
        const UpdateOpening opening = OpenLockedForUpdate(path, false, settings);
        if (opening.result != EUpdateOpening::Locked) {
            ADD_FAILURE() << path << " was not locked";
            return EReplaceResult::CannotOpen;
        }
        ReplaceOptions options;
        options.renameOnly = renameOnly;
        return ReplaceFileContent(*opening.file, cOld, {cNew}, geteuid(), options);
    } catch (const quan::Exception& failure) {
        EXPECT_EQ(failure.code, quan::ERROR_FILE_OPEN);
        return EReplaceResult::CannotOpen;
    }
}

// The configuration writer's steps, which take the privilege the tests run with.
EReplaceResult WriteConfiguration(const std::string& path, bool) {
    return ReplaceFileContent(path, cNew.data(), cNew.size(), geteuid());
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
        // The system is asked about an attribute only once its write was refused.
        if (fault.notCarried) {
            seam.Answer(testkit::NthCall(ECall::AttributeIntent, 1), 0);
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

// How many access control lists the configuration writer of `scenario` reads on its way to
// the file before the replacement reads any: under root it walks there by root's rules, which
// judge every directory's list; otherwise none.
long AccessListReadsOfTheWritersWalk(const Scenario& scenario) {
    if ((scenario.kind & testkit::cWriter) == 0 || !scenario.privileged) {
        return 0;
    }
    // A directory as deep as those of the runs, so that the walk passes as many.
    const testkit::ScopedTempDir directory;
    testkit::WriteFile(directory.PathOf("list"), cOld);
    OpenOptions walk;
    walk.privileged = true;
    walk.trust = ETrust::List;
    walk.allowUnopened = true;
    testkit::FaultySystem seam;
    OpenedFile::Open(directory.PathOf("list"), walk);
    return seam.Calls(ECall::ReadAccessList);
}

// Each call of each step of the table that the interface makes fails in turn, until a
// replacement no longer reaches that call.
class PlatformSeam : public testing::TestWithParam<Scenario> {};

TEST_P(PlatformSeam, EveryFailingStepOfTheTableLeavesTheFileAsItWas) {
    const Scenario& scenario = GetParam();
    if (scenario.kind == testkit::cWriterInPlace && geteuid() == 0) {
        GTEST_SKIP() << "root's writer replaces by rename only";
    }
    const long walkReads = AccessListReadsOfTheWritersWalk(scenario);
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
            // The writer's looks at the name on its way to the file are refused as an open is,
            // and so is a directory on root's way whose access control list cannot be read.
            const bool opening = fault.call == ECall::Open || fault.call == ECall::LookAt ||
                                 (fault.call == ECall::ReadAccessList && nth <= walkReads);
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

// Before a file is overwritten in place, the volume must have room for its old and its new
// content, where the system says how much it has; a volume that cannot tell for an
// input/output error refuses too, and where the system is not asked (ENOTSUP) nothing more
// is required. Too little room fails the rewrite before anything is reserved or written.
TEST_F(PlatformTest, OverwritingInPlaceNeedsRoomForTheOldAndTheNewContent) {
    const std::string oldContent(1000, 'o');
    const std::string newContent(1500, 'n');
    const std::uint64_t both = oldContent.size() + newContent.size();
    const struct {
        std::optional<std::uint64_t> room;
        int error;
        bool enough;
    } cases[] = {{both, 0, true}, {both - 1, 0, false}, {{}, EIO, false}, {{}, ENOTSUP, true}};
    for (const auto& test : cases) {
        const std::string where = test.room ? "room for " + std::to_string(*test.room) + " bytes"
                                            : "errno " + std::to_string(test.error);
        Write("list", oldContent);
        const FileDescriptor file = OpenFile("list", O_RDWR);
        testkit::FaultySystem seam;
        if (test.room) {
            seam.Answer(testkit::NthCall(ECall::FreeSpace, 1), *test.room);
        } else {
            seam.Fail(testkit::NthCall(ECall::FreeSpace, 1), test.error);
        }
        EXPECT_EQ(HasRoomToOverwrite(file.Get(), oldContent.size(), newContent.size()), test.enough) << where;
        seam.Reset();
        if (test.room) {
            seam.Answer(testkit::NthCall(ECall::FreeSpace, 1), *test.room);
        } else {
            seam.Fail(testkit::NthCall(ECall::FreeSpace, 1), test.error);
        }
        const EReplaceResult result = RewriteInPlace(file.Get(), oldContent, {newContent}, ReplaceOptions());
        EXPECT_TRUE(seam.Fired()) << where;
        EXPECT_EQ(result, test.enough ? EReplaceResult::Replaced : EReplaceResult::CannotWrite) << where;
        EXPECT_TRUE(testkit::ReadFile(PathOf("list")) == (test.enough ? newContent : oldContent)) << where;
        if (!test.enough) {
            EXPECT_EQ(seam.Calls(ECall::Reserve) + seam.Calls(ECall::Write), 0) << where;
        }
    }
    // What this system itself answers: a few bytes fit.
    const FileDescriptor file = OpenFile("list", O_RDWR);
    EXPECT_TRUE(HasRoomToOverwrite(file.Get(), 1, 1));
}

// The flags that the owner may set and a replacement keeps reach the copy beside those it
// has; one refused to it could not be kept, and a failure is a failure.
TEST_F(PlatformTest, FileFlagsAreKeptOrReportedAsNotKept) {
#if defined(__APPLE__)
    Write("original", "old");
    const FileDescriptor original = OpenFile("original", O_RDONLY);
    if (fchflags(original.Get(), UF_HIDDEN | UF_NODUMP) != 0) {
        GTEST_SKIP() << "the file system takes no file flags here";
    }
    struct stat status = {};
    ASSERT_EQ(fstat(original.Get(), &status), 0);
    const FileDescriptor copy = OpenFile("copy", O_WRONLY | O_CREAT);
    EXPECT_EQ(KeepSecurityMetadata(original.Get(), status, copy.Get()).result, EKeepResult::Kept);
    struct stat copied = {};
    ASSERT_EQ(fstat(copy.Get(), &copied), 0);
    EXPECT_EQ(copied.st_flags & (UF_HIDDEN | UF_NODUMP), UF_HIDDEN | UF_NODUMP);
    const struct {
        int error;
        EKeepResult result;
    } cases[] = {
        {EPERM, EKeepResult::CannotKeep}, {ENOTSUP, EKeepResult::CannotKeep}, {EIO, EKeepResult::Failed}};
    for (const auto& test : cases) {
        const FileDescriptor refused = OpenFile("refused", O_WRONLY | O_CREAT | O_TRUNC);
        testkit::FaultySystem seam;
        seam.Fail(testkit::NthCall(ECall::ChangeFlags, 1), test.error);
        const MetadataKept kept = KeepSecurityMetadata(original.Get(), status, refused.Get());
        EXPECT_TRUE(seam.Fired()) << "errno " << test.error;
        EXPECT_EQ(kept.result, test.result) << "errno " << test.error;
        EXPECT_EQ(kept.notKept, EMetadata::Flags) << "errno " << test.error;
        unlink(PathOf("refused").c_str());
    }
#else
    GTEST_SKIP() << "only macOS has file flags (chflags(2)); elsewhere the flags call does nothing";
#endif
}

// The ACL step removes an inherited access ACL that the original had not where the ACL is
// an attribute, and otherwise begins by reading the original's list.
const ECall cAccessListStep =
    cAccessListAttribute != nullptr ? ECall::RemoveAttribute : ECall::ReadAccessList;

// What the system answers when asked whether an attribute refused to the copy is to be
// carried by a saved file.
enum class ECarried { Carried, NotCarried };

// The result names the part that could not be kept, and tells a refusal from a failure. An
// attribute is left out only when the copy refused it and the system says a saved file need
// not carry it; a volume without access control lists has none to keep, one that may not be
// read cannot be kept; a refused flag costs nothing when there is none to give.
TEST_F(PlatformTest, KeepingMetadataSaysWhatCouldNotBeKept) {
    const struct {
        ECall call;
        int error;
        ECarried carried;
        EKeepResult result;
        EMetadata notKept;
    } cases[] = {
        {ECall::ChangeOwner, EPERM, ECarried::Carried, EKeepResult::CannotKeep, EMetadata::Owner},
        {ECall::ChangeOwner, EIO, ECarried::Carried, EKeepResult::Failed, EMetadata::Owner},
        {ECall::ListAttributes, EIO, ECarried::Carried, EKeepResult::Failed, EMetadata::ExtendedAttributes},
        {ECall::ListAttributes, ENOTSUP, ECarried::Carried, EKeepResult::Kept, EMetadata::None},
        {ECall::ReadAttribute, EIO, ECarried::Carried, EKeepResult::Failed, EMetadata::ExtendedAttributes},
        {ECall::WriteAttribute, EPERM, ECarried::Carried, EKeepResult::CannotKeep,
         EMetadata::ExtendedAttributes},
        {ECall::WriteAttribute, ENOTSUP, ECarried::Carried, EKeepResult::CannotKeep,
         EMetadata::ExtendedAttributes},
        {ECall::WriteAttribute, EPERM, ECarried::NotCarried, EKeepResult::Kept, EMetadata::None},
        {ECall::WriteAttribute, EACCES, ECarried::NotCarried, EKeepResult::Kept, EMetadata::None},
        {ECall::WriteAttribute, ENOTSUP, ECarried::NotCarried, EKeepResult::CannotKeep,
         EMetadata::ExtendedAttributes},
        {ECall::WriteAttribute, EIO, ECarried::NotCarried, EKeepResult::Failed,
         EMetadata::ExtendedAttributes},
        {cAccessListStep, EIO, ECarried::Carried, EKeepResult::Failed, EMetadata::AccessList},
        {ECall::ReadAccessList, EOPNOTSUPP, ECarried::Carried, EKeepResult::Kept, EMetadata::None},
        {ECall::ReadAccessList, ENOENT, ECarried::Carried, EKeepResult::Kept, EMetadata::None},
        {ECall::ReadAccessList, EACCES, ECarried::Carried, EKeepResult::CannotKeep, EMetadata::AccessList},
        {ECall::ReadAccessList, EIO, ECarried::Carried, EKeepResult::Failed, EMetadata::AccessList},
        {ECall::ChangeFlags, EPERM, ECarried::Carried, EKeepResult::Kept, EMetadata::None},
        {ECall::ChangeFlags, ENOTSUP, ECarried::Carried, EKeepResult::Kept, EMetadata::None},
        {ECall::ChangeFlags, EIO, ECarried::Carried, EKeepResult::Failed, EMetadata::Flags},
        {ECall::ChangeMode, EPERM, ECarried::Carried, EKeepResult::CannotKeep, EMetadata::Mode},
        {ECall::ChangeMode, EIO, ECarried::Carried, EKeepResult::Failed, EMetadata::Mode},
    };
    const std::string originalPath = Write("original", "old");
    ASSERT_EQ(chmod(originalPath.c_str(), 0640), 0);
    const bool attribute = testkit::SetAttribute(originalPath, cAttribute, "kept");
    const FileDescriptor original = OpenFile("original", O_RDONLY);
    struct stat status = {};
    ASSERT_EQ(fstat(original.Get(), &status), 0);
    for (const auto& test : cases) {
        if ((test.call == ECall::ReadAttribute || test.call == ECall::WriteAttribute) && !attribute) {
            continue;
        }
        const std::string where = "call " + std::to_string(static_cast<int>(test.call)) + ", errno " +
                                  std::to_string(test.error) +
                                  (test.carried == ECarried::NotCarried ? ", need not be carried" : "");
        const FileDescriptor copy = OpenFile("copy", O_WRONLY | O_CREAT | O_TRUNC);
        testkit::FaultySystem seam;
        seam.Fail(testkit::NthCall(test.call, 1), test.error);
        seam.Answer(testkit::NthCall(ECall::AttributeIntent, 1), test.carried == ECarried::Carried ? 1 : 0);
        const MetadataKept kept = KeepSecurityMetadata(original.Get(), status, copy.Get());
        EXPECT_GE(seam.Calls(test.call), 1) << where << ": the call is never made";
        EXPECT_EQ(kept.result, test.result) << where;
        EXPECT_EQ(kept.notKept, test.notKept) << where;
        // The system is asked about an attribute only when the copy refused it.
        const bool refused =
            test.call == ECall::WriteAttribute && (test.error == EPERM || test.error == EACCES);
        EXPECT_EQ(seam.Calls(ECall::AttributeIntent), refused ? 1 : 0) << where;
        const bool leftOut = refused && test.carried == ECarried::NotCarried;
        EXPECT_EQ(kept.leftOut, leftOut ? std::vector<std::string>{cAttribute} : std::vector<std::string>{})
            << where;
        if (leftOut) {
            EXPECT_EQ(testkit::AttributeOf(PathOf("copy"), cAttribute), "") << where;
            struct stat copied = {};
            ASSERT_EQ(fstat(copy.Get(), &copied), 0);
            EXPECT_EQ(copied.st_mode & 07777, 0640u) << where << ": the rest is kept";
        }
        unlink(PathOf("copy").c_str());
    }
    // Where the copy takes every attribute, none is left out, whatever the system says of it.
    const FileDescriptor copy = OpenFile("copy", O_WRONLY | O_CREAT | O_TRUNC);
    testkit::FaultySystem seam;
    seam.Answer(testkit::NthCall(ECall::AttributeIntent, 1), 0);
    const MetadataKept kept = KeepSecurityMetadata(original.Get(), status, copy.Get());
    EXPECT_EQ(kept.result, EKeepResult::Kept);
    EXPECT_EQ(kept.notKept, EMetadata::None);
    EXPECT_TRUE(kept.leftOut.empty());
    struct stat copied = {};
    ASSERT_EQ(fstat(copy.Get(), &copied), 0);
    EXPECT_EQ(copied.st_mode & 07777, 0640u);
    EXPECT_EQ(testkit::AttributeOf(PathOf("copy"), cAttribute), attribute ? "kept" : "");
}

// A list that cannot be read may grant anything, so it is unsafe; none at all, or a volume
// that cannot hold one, is safe.
TEST_F(PlatformTest, AccessListThatCannotBeReadIsUnsafe) {
    const FileDescriptor folder(open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const struct {
        int error;
        EAccessList verdict;
    } cases[] = {{EIO, EAccessList::Unreadable},
                 {ENOENT, EAccessList::Safe},
                 {ENOTSUP, EAccessList::Safe},
                 {EOPNOTSUPP, EAccessList::Safe}};
    const struct {
        EAccessTarget target;
        const char* name;
    } targets[] = {{EAccessTarget::Directory, "a directory for lookups"},
                   {EAccessTarget::DirectoryForNewFiles, "a directory for new files"},
                   {EAccessTarget::File, "a file"}};
    for (const auto& judged : targets) {
        EXPECT_EQ(CheckAccessList(folder.Get(), geteuid(), judged.target), EAccessList::Safe) << judged.name;
        for (const auto& test : cases) {
            testkit::FaultySystem seam;
            seam.Fail(testkit::NthCall(ECall::ReadAccessList, 1), test.error);
            EXPECT_EQ(CheckAccessList(folder.Get(), geteuid(), judged.target), test.verdict)
                << judged.name << ", errno " << test.error;
            EXPECT_TRUE(seam.Fired()) << judged.name << ", errno " << test.error;
        }
    }
}

#if defined(__APPLE__)
// The group "staff" of macOS: someone else than root and the user.
const gid_t cOtherGroup = 20;

/// Who an entry names, as its UUID.
struct Qualifier {
    uuid_t uuid;
};

Qualifier GroupQualifier(gid_t group) {
    Qualifier qualifier = {};
    mbr_gid_to_uuid(group, qualifier.uuid);
    return qualifier;
}

Qualifier UserQualifier(uid_t user) {
    Qualifier qualifier = {};
    mbr_uid_to_uuid(user, qualifier.uuid);
    return qualifier;
}

// How a refusal names the user or group `who`: by its UUID.
std::string GranteeOf(Qualifier who) {
    char text[37] = {};
    uuid_unparse_upper(who.uuid, text);
    return std::string("the user or group ") + text;
}

// Gives the open file or directory `fd` one entry that allows (or denies) `who` the
// `rights`, inherited by new files and directories and only passed on when `inheritOnly`;
// false when the file system takes no ACL.
bool GiveEntry(int fd, const Qualifier& who, std::initializer_list<acl_perm_t> rights, bool inheritOnly,
               acl_tag_t tag = ACL_EXTENDED_ALLOW) {
    acl_t list = acl_init(1);
    acl_entry_t entry;
    acl_permset_t permissions;
    acl_flagset_t flags;
    bool made = list != nullptr && acl_create_entry(&list, &entry) == 0 &&
                acl_set_tag_type(entry, tag) == 0 && acl_set_qualifier(entry, who.uuid) == 0 &&
                acl_get_permset(entry, &permissions) == 0 && acl_get_flagset_np(entry, &flags) == 0;
    for (const acl_perm_t right : rights) {
        made = made && acl_add_perm(permissions, right) == 0;
    }
    if (inheritOnly) {
        made = made && acl_add_flag_np(flags, ACL_ENTRY_FILE_INHERIT) == 0 &&
               acl_add_flag_np(flags, ACL_ENTRY_DIRECTORY_INHERIT) == 0 &&
               acl_add_flag_np(flags, ACL_ENTRY_ONLY_INHERIT) == 0;
    }
    made = made && acl_set_permset(entry, permissions) == 0 && acl_set_flagset_np(entry, flags) == 0 &&
           acl_set_fd_np(fd, list, ACL_TYPE_EXTENDED) == 0;
    if (list != nullptr) {
        acl_free(list);
    }
    return made;
}

#endif

// Where the system lists rights apart from the mode, macOS alone: the cases below give files
// real access control lists, which Linux's POSIX ACLs cannot express.
[[maybe_unused]] const char cMacOsOnly[] = "macOS only: its access control lists are apart from the mode";

// The system's entries as the rules take them: its rights and flags, and its qualifier
// compared with root's and the trusted user's UUIDs, and named by its UUID where the entry
// grants too much (JudgeAccessList's own table is in PlatformAccessListTest.cpp).
TEST_F(PlatformTest, AccessListEntriesAreReadAsTheSystemSetsThem) {
#if !defined(__APPLE__)
    GTEST_SKIP() << cMacOsOnly;
#else
    const struct {
        const char* name;
        bool directory;
        Qualifier who;
        std::initializer_list<acl_perm_t> rights;
        bool inheritOnly;
        acl_tag_t tag;
        EAccessTarget target;
        EAccessList verdict;
    } cases[] = {
        {"staff adds files",
         true,
         GroupQualifier(cOtherGroup),
         {ACL_ADD_FILE},
         false,
         ACL_EXTENDED_ALLOW,
         EAccessTarget::Directory,
         EAccessList::GrantsEntryChanges},
        {"staff adds subdirectories",
         true,
         GroupQualifier(cOtherGroup),
         {ACL_ADD_SUBDIRECTORY},
         false,
         ACL_EXTENDED_ALLOW,
         EAccessTarget::Directory,
         EAccessList::GrantsEntryChanges},
        {"staff deletes entries",
         true,
         GroupQualifier(cOtherGroup),
         {ACL_DELETE_CHILD},
         false,
         ACL_EXTENDED_ALLOW,
         EAccessTarget::Directory,
         EAccessList::GrantsEntryChanges},
        {"staff changes the ACL",
         true,
         GroupQualifier(cOtherGroup),
         {ACL_WRITE_SECURITY},
         false,
         ACL_EXTENDED_ALLOW,
         EAccessTarget::Directory,
         EAccessList::GrantsControl},
        {"staff changes the owner",
         true,
         GroupQualifier(cOtherGroup),
         {ACL_CHANGE_OWNER},
         false,
         ACL_EXTENDED_ALLOW,
         EAccessTarget::Directory,
         EAccessList::GrantsControl},
        {"staff reads",
         true,
         GroupQualifier(cOtherGroup),
         {ACL_LIST_DIRECTORY, ACL_SEARCH, ACL_READ_ATTRIBUTES},
         false,
         ACL_EXTENDED_ALLOW,
         EAccessTarget::DirectoryForNewFiles,
         EAccessList::Safe},
        {"staff is denied everything",
         true,
         GroupQualifier(cOtherGroup),
         {ACL_ADD_FILE, ACL_DELETE_CHILD},
         false,
         ACL_EXTENDED_DENY,
         EAccessTarget::DirectoryForNewFiles,
         EAccessList::Safe},
        {"staff's only-inherit write, where no file is made",
         true,
         GroupQualifier(cOtherGroup),
         {ACL_WRITE_DATA, ACL_DELETE_CHILD, ACL_WRITE_SECURITY},
         true,
         ACL_EXTENDED_ALLOW,
         EAccessTarget::Directory,
         EAccessList::Safe},
        {"staff's only-inherit write, where root makes files",
         true,
         GroupQualifier(cOtherGroup),
         {ACL_WRITE_DATA},
         true,
         ACL_EXTENDED_ALLOW,
         EAccessTarget::DirectoryForNewFiles,
         EAccessList::GrantsToNewFiles},
        {"root's only-inherit write",
         true,
         UserQualifier(0),
         {ACL_WRITE_DATA},
         true,
         ACL_EXTENDED_ALLOW,
         EAccessTarget::DirectoryForNewFiles,
         EAccessList::Safe},
        {"the trusted user adds files",
         true,
         UserQualifier(geteuid()),
         {ACL_ADD_FILE},
         false,
         ACL_EXTENDED_ALLOW,
         EAccessTarget::DirectoryForNewFiles,
         EAccessList::Safe},
        {"another user adds files",
         true,
         UserQualifier(geteuid() + 1),
         {ACL_ADD_FILE},
         false,
         ACL_EXTENDED_ALLOW,
         EAccessTarget::Directory,
         EAccessList::GrantsEntryChanges},
        {"staff writes the file",
         false,
         GroupQualifier(cOtherGroup),
         {ACL_WRITE_DATA},
         false,
         ACL_EXTENDED_ALLOW,
         EAccessTarget::File,
         EAccessList::GrantsWriting},
        {"staff appends to the file",
         false,
         GroupQualifier(cOtherGroup),
         {ACL_APPEND_DATA},
         false,
         ACL_EXTENDED_ALLOW,
         EAccessTarget::File,
         EAccessList::GrantsWriting},
        {"staff reads the file",
         false,
         GroupQualifier(cOtherGroup),
         {ACL_READ_DATA},
         false,
         ACL_EXTENDED_ALLOW,
         EAccessTarget::File,
         EAccessList::Safe},
    };
    int index = 0;
    for (const auto& test : cases) {
        const std::string name = "entry" + std::to_string(index++);
        const std::string path = PathOf(name);
        if (test.directory) {
            ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
        } else {
            Write(name, "configuration");
        }
        const FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (!GiveEntry(fd.Get(), test.who, test.rights, test.inheritOnly, test.tag)) {
            GTEST_SKIP() << "the file system takes no access control list here";
        }
        std::string grantee;
        EXPECT_EQ(CheckAccessList(fd.Get(), geteuid(), test.target, &grantee), test.verdict) << test.name;
        EXPECT_EQ(grantee, test.verdict == EAccessList::Safe ? "" : GranteeOf(test.who)) << test.name;
    }
#endif
}

// The ACL is set on the copy and read back; a refusal to set it is one to keep it.
TEST_F(PlatformTest, AccessListIsCopiedOrReportedAsNotKept) {
#if !defined(__APPLE__)
    GTEST_SKIP() << cMacOsOnly;
#else
    Write("original", "old");
    const FileDescriptor original = OpenFile("original", O_RDONLY);
    if (!GiveEntry(original.Get(), GroupQualifier(cOtherGroup), {ACL_READ_DATA}, false)) {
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
#endif
}

// An entry of the directory that new files inherit reaches the temporary file as it is
// made, ahead of its creation mode; the file's own list (here none) replaces it before the
// first byte is written, so that no one else can open the file for writing while root
// fills it.
TEST_F(PlatformTest, InheritedAccessListIsReplacedBeforeTheFirstByte) {
#if !defined(__APPLE__)
    GTEST_SKIP() << cMacOsOnly;
#else
    Write("list", "old");
    const FileDescriptor folder(open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!GiveEntry(folder.Get(), GroupQualifier(cOtherGroup), {ACL_WRITE_DATA}, true)) {
        GTEST_SKIP() << "the file system takes no access control list here";
    }
    const FileDescriptor original = OpenFile("list", O_RDONLY);
    testkit::FaultySystem seam;
    long listsGivenBeforeContent = -1;
    seam.Run(testkit::NthCall(ECall::Write, 1), [&seam, &listsGivenBeforeContent] {
        listsGivenBeforeContent = seam.Calls(ECall::WriteAccessList);
    });
    ReplaceOptions renameOnly;
    renameOnly.renameOnly = true;
    EXPECT_EQ(ReplaceFileContentAt(folder.Get(), "list", original.Get(), "old", {"new"}, renameOnly),
              EReplaceResult::Replaced);
    EXPECT_TRUE(seam.Fired());
    EXPECT_EQ(listsGivenBeforeContent, 1);
    const FileDescriptor replaced = OpenFile("list", O_RDONLY);
    const acl_t kept = acl_get_fd_np(replaced.Get(), ACL_TYPE_EXTENDED);
    acl_entry_t entry;
    EXPECT_TRUE(kept == nullptr || acl_get_entry(kept, ACL_FIRST_ENTRY, &entry) != 0)
        << "the replaced list took the directory's entry";
    if (kept != nullptr) {
        acl_free(kept);
    }
#endif
}

TEST(PlatformSetId, AnOrdinaryRunIsNotSetId) { EXPECT_FALSE(IsSetIdExecution()); }

}  // namespace
}  // namespace platform
}  // namespace yel
