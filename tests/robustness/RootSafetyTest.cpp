// The update run by root on a list that others can touch, and by ordinary users: what root
// refuses, what it takes, and what each keeps of the file it replaces.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/AccessLists.h"
#include "tests/support/DriverList.h"
#include "tests/support/ExtendedAttributes.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ReachableCopy.h"
#include "tests/support/Sandbox.h"

namespace robustness {
namespace {

const std::string cConfig = testkit::ReaderConfig("drivers/Info.plist", "Harlowmere Root Reader");
const std::string cList = testkit::GenerateDriverList(10);
const std::string cListRule =
    "root updates drivers/Info.plist only through directories that no other user can change and links that "
    "root "
    "owns\n";

struct stat StatusOf(const std::string& path) {
    struct stat status = {};
    lstat(path.c_str(), &status);
    return status;
}

/// A sandbox open to other users (0755) with the configuration and drivers/Info.plist.
class RootSafety : public testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root, to run as root and as other users";
        ASSERT_EQ(mkdir(Drivers().c_str(), 0755), 0);
        ASSERT_EQ(chmod(Drivers().c_str(), 0755), 0);
        sandbox_.Write("Harlowmere.cfg", cConfig);
        sandbox_.Write("drivers/Info.plist", cList);
    }

    std::string Drivers() const { return sandbox_.PathOf("drivers"); }
    std::string List() const { return sandbox_.PathOf("drivers/Info.plist"); }
    std::vector<std::string> DriversNames() const { return testkit::ListNames(Drivers()); }

    const testkit::Sandbox sandbox_;
    const testkit::DroppedUser other_ = testkit::UnusedUser();
};

TEST_F(RootSafety, UnsafeDirectoryRefusedAndNothingWritten) {
    ASSERT_EQ(chmod(Drivers().c_str(), 0777), 0);

    const testkit::RunResult result = sandbox_.Run(HARLOWMERE_BINARY, {"update"});
    EXPECT_EQ(result.out, "Error: Unsafe location: " + Drivers() + " is writable by every user\n");
    EXPECT_EQ(result.err, "Reason: " + cListRule);
    EXPECT_EQ(result.status, 99);
    EXPECT_EQ(sandbox_.Read("drivers/Info.plist"), cList);
    EXPECT_EQ(DriversNames(), std::vector<std::string>{"Info.plist"});
}

// With an access control list the mode's group bits are its mask: the refusal names the
// entry that lets another user write, not the owning group.
TEST_F(RootSafety, AccessListThatLetsAnotherUserWriteIsNamed) {
#if !defined(__linux__)
    GTEST_SKIP() << "a mode shows an access control list only on Linux";
#else
    const std::string acl = testkit::PosixAccessList(other_.uid, 6);
    const std::string config = sandbox_.PathOf("Harlowmere.cfg");
    const std::string granted =
        " is writable by user " + std::to_string(other_.uid) + " through its access control list\n";
    const struct {
        const char* name;
        std::string path;
        std::string out;
        std::string err;
    } rows[] = {
        {"the list's directory", Drivers(), "Error: Unsafe location: " + Drivers() + granted,
         "Reason: " + cListRule},
        {"the configuration", config, "Error: Unsafe location: " + config + granted,
         "Reason: root reads the configuration Harlowmere.cfg only when no other user than its owner can "
         "change "
         "it or the way to it\n"},
    };
    for (const auto& row : rows) {
        if (!testkit::SetAttribute(row.path, "system.posix_acl_access", acl)) {
            GTEST_SKIP() << "the file system takes no ACL here";
        }
        const testkit::RunResult result = sandbox_.Run(HARLOWMERE_BINARY, {"update"});
        EXPECT_EQ(result.out, row.out) << row.name;
        EXPECT_EQ(result.err, row.err) << row.name;
        EXPECT_EQ(result.status, 99) << row.name;
        EXPECT_EQ(sandbox_.Read("drivers/Info.plist"), cList) << row.name;
        ASSERT_EQ(chmod(row.path.c_str(), row.path == config ? 0644 : 0755), 0);
    }
#endif
}

// An ordinary user who runs the update on root's list is told why it cannot be written.
TEST_F(RootSafety, OrdinaryUserIsToldThatOnlyRootCanChangeRootsList) {
    testkit::RunOptions options;
    options.user = &other_;

    const testkit::RunResult result =
        sandbox_.Run(testkit::ReachableCopy(HARLOWMERE_BINARY), {"update"}, options);
    EXPECT_EQ(result.out, "Exception: 0x1d ERROR_WRITE.\n");
    EXPECT_EQ(
        result.err,
        "Reason: cannot open drivers/Info.plist for writing: Permission denied (only root can change this "
        "list)\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(sandbox_.Read("drivers/Info.plist"), cList);
}

TEST_F(RootSafety, UnsafeDirectoryHigherUpIsReportedAndTheUpdateGoesOn) {
    ASSERT_EQ(chmod(sandbox_.Directory().c_str(), 0777), 0);
    // The configuration itself may not lie in a directory that others can write.
    ASSERT_EQ(mkdir(sandbox_.PathOf("etc").c_str(), 0755), 0);
    ASSERT_EQ(
        rename(sandbox_.PathOf("Harlowmere.cfg").c_str(), sandbox_.PathOf("etc/Harlowmere.cfg").c_str()), 0);

    const testkit::RunResult result =
        sandbox_.Run(HARLOWMERE_BINARY, {"update", "-config=etc/Harlowmere.cfg"});
    const std::string reason = sandbox_.Directory() + " is writable by every user\n";
    EXPECT_EQ(result.err, "Warning: Unsafe location above the configuration: " + reason +
                              "Warning: Unsafe location above the list: " + reason);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(sandbox_.Read("drivers/Info.plist"), cList);
}

TEST_F(RootSafety, AnotherUsersListInRootsDirectoryIsUpdatedAndKeepsItsOwner) {
    ASSERT_EQ(chown(List().c_str(), other_.uid, other_.gid), 0);
    ASSERT_EQ(chmod(List().c_str(), 0640), 0);

    const testkit::RunResult result = sandbox_.Run(HARLOWMERE_BINARY, {"update"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.err, "");
    const struct stat status = StatusOf(List());
    EXPECT_EQ(status.st_uid, other_.uid);
    EXPECT_EQ(status.st_gid, other_.gid);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_NE(sandbox_.Read("drivers/Info.plist").find("Harlowmere Root Reader"), std::string::npos);
}

TEST_F(RootSafety, ConfigurationThatIsAPipeIsRefusedWithoutHanging) {
    ASSERT_EQ(mkfifo(sandbox_.PathOf("pipe.cfg").c_str(), 0644), 0);
    testkit::RunOptions options;
    options.alarmSeconds = 20;

    const testkit::RunResult result =
        sandbox_.Run(HARLOWMERE_BINARY, {"update", "-config=pipe.cfg"}, options);
    EXPECT_EQ(result.out, "Error: Not a regular file: pipe.cfg\n");
    EXPECT_EQ(result.status, 99);
}

// Which configurations root takes: only one that no one but root and its owner can change.
TEST_F(RootSafety, ConfigurationThatOthersCanChangeIsRefusedAndNothingRead) {
    const std::string config = sandbox_.PathOf("Harlowmere.cfg");
    const struct {
        const char* name;
        mode_t directoryMode;
        uid_t directoryOwner;
        uid_t configOwner;
        mode_t configMode;
        std::string out;
    } rows[] = {
        {"another user's, in a sticky directory", 01777, 0, other_.uid, 0644,
         "Error: Unsafe location: " + config + " is owned by user " + std::to_string(other_.uid) +
             " in a directory that others can write\n"},
        {"writable by its group", 0755, 0, 0, 0664,
         "Error: Unsafe location: " + config + " is writable by group 0\n"},
        {"in a directory that everyone can write", 0777, 0, 0, 0644,
         "Error: Unsafe location: " + sandbox_.Directory() + " is writable by every user\n"},
        {"root's, in a sticky directory", 01777, 0, 0, 0644, ""},
        {"a user's own, in that user's directory", 0755, other_.uid, other_.uid, 0644, ""},
    };
    for (const auto& row : rows) {
        sandbox_.Write("drivers/Info.plist", cList);
        ASSERT_EQ(chown(sandbox_.Directory().c_str(), row.directoryOwner, 0), 0);
        ASSERT_EQ(chmod(sandbox_.Directory().c_str(), row.directoryMode), 0);
        ASSERT_EQ(chown(config.c_str(), row.configOwner, 0), 0);
        ASSERT_EQ(chmod(config.c_str(), row.configMode), 0);

        const testkit::RunResult result = sandbox_.Run(HARLOWMERE_BINARY, {"update"});
        EXPECT_EQ(result.out, row.out) << row.name;
        EXPECT_EQ(result.status, row.out.empty() ? 0 : 99) << row.name << ": " << result.err;
        EXPECT_EQ(sandbox_.Read("drivers/Info.plist") == cList, !row.out.empty()) << row.name;
    }
    ASSERT_EQ(chown(sandbox_.Directory().c_str(), 0, 0), 0);
}

// An access control list that lets another user write the configuration is refused like a
// mode that does: on Linux the ACL's mask shows in the mode's group bits, on macOS the list
// itself is read.
TEST_F(RootSafety, ConfigurationThatAnotherUserMayWriteThroughAnAccessListIsRefused) {
    const std::string config = sandbox_.PathOf("Harlowmere.cfg");
    ASSERT_EQ(chown(config.c_str(), 0, 0), 0);
    ASSERT_EQ(chmod(config.c_str(), 0644), 0);
    if (!testkit::GrantWriteThroughAccessList(config, other_.uid)) {
        GTEST_SKIP() << "the file system takes no access control list here";
    }
#if defined(__APPLE__)
    const std::string reason = config + " lets " + testkit::AccessListGranteeOf(other_.uid) +
                               " write it through its access control list";
#else
    const std::string reason =
        config + " is writable by user " + std::to_string(other_.uid) + " through its access control list";
#endif

    const testkit::RunResult result = sandbox_.Run(HARLOWMERE_BINARY, {"update"});
    EXPECT_EQ(result.out, "Error: Unsafe location: " + reason + "\n");
    EXPECT_EQ(result.status, 99);
    EXPECT_EQ(sandbox_.Read("drivers/Info.plist"), cList);
}

/// A process blocked in opening a named pipe for writing, released only when someone opens
/// the pipe for reading.
class BlockedPipeWriter {
public:
    explicit BlockedPipeWriter(const std::string& path) : path_(path) {
        if (mkfifo(path.c_str(), 0644) != 0) throw std::runtime_error("cannot make " + path);
        child_ = fork();
        if (child_ == 0) {
            _exit(open(path.c_str(), O_WRONLY) >= 0 ? 0 : 1);
        }
    }
    ~BlockedPipeWriter() {
        kill(child_, SIGKILL);
        waitpid(child_, nullptr, 0);
    }
    /// True while the writer still waits, that is, while nobody has opened the pipe.
    bool StillWaits() const {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return waitpid(child_, nullptr, WNOHANG) == 0;
    }

private:
    std::string path_;
    pid_t child_;
};

// Root decides on a look at the entry, and what it refuses it never opens.
TEST_F(RootSafety, RefusedPipeIsNeverOpened) {
    {
        const BlockedPipeWriter writer(sandbox_.PathOf("pipe.cfg"));
        const testkit::RunResult result = sandbox_.Run(HARLOWMERE_BINARY, {"update", "-config=pipe.cfg"});
        EXPECT_EQ(result.out, "Error: Not a regular file: pipe.cfg\n");
        EXPECT_TRUE(writer.StillWaits()) << "the configuration's pipe was opened";
    }
    ASSERT_EQ(unlink(List().c_str()), 0);
    ASSERT_EQ(chmod(Drivers().c_str(), 0777), 0);
    const BlockedPipeWriter writer(List());
    const testkit::RunResult result = sandbox_.Run(HARLOWMERE_BINARY, {"update"});
    EXPECT_EQ(result.out, "Error: Unsafe location: " + Drivers() + " is writable by every user\n");
    EXPECT_EQ(result.status, 99);
    EXPECT_TRUE(writer.StillWaits()) << "the list's pipe in an unsafe directory was opened";
}

// Root's lock files lie in the tool's own place, made root's alone on first use. The run sees
// a folder of the test program as /run, so the machine's own lock directory is left alone.
TEST_F(RootSafety, LockFilesAreMadeInRunHarlowmere) {
    const std::string& run = testkit::PrivateRunFolder();
    if (run.empty())
        GTEST_SKIP() << "no mount namespace of its own for a run here, and the place is the machine's";

    const testkit::RunResult result = sandbox_.Run(HARLOWMERE_BINARY, {"update"});
    EXPECT_EQ(result.status, 0) << result.out;
    const struct stat status = StatusOf(run + "/harlowmere");
    EXPECT_TRUE(S_ISDIR(status.st_mode));
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(testkit::ListNames(run + "/harlowmere").size(), 64u);
}

// Root's replacement stays a rename: the other name keeps the old content, and is named.
TEST_F(RootSafety, HardLinkedListIsReplacedWithAWarning) {
    ASSERT_EQ(link(List().c_str(), (Drivers() + "/Copy.plist").c_str()), 0);

    const testkit::RunResult result = sandbox_.Run(HARLOWMERE_BINARY, {"update"});
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(
        result.err,
        "Warning: drivers/Info.plist has 2 hard links; only this name receives the new content, the others "
        "keep the old\n");
    EXPECT_NE(sandbox_.Read("drivers/Info.plist"), cList);
    EXPECT_EQ(sandbox_.Read("drivers/Copy.plist"), cList);
}

// Without privilege the rename would part the names, so the file is rewritten in place.
TEST_F(RootSafety, HardLinkedListOfAnOrdinaryUserIsRewrittenInPlace) {
    ASSERT_EQ(link(List().c_str(), (Drivers() + "/Copy.plist").c_str()), 0);
    sandbox_.GiveTo(other_);
    testkit::RunOptions options;
    options.user = &other_;

    const testkit::RunResult result =
        sandbox_.Run(testkit::ReachableCopy(HARLOWMERE_BINARY), {"update"}, options);
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(result.err, "");
    const std::string updated = sandbox_.Read("drivers/Info.plist");
    EXPECT_NE(updated, cList);
    EXPECT_EQ(sandbox_.Read("drivers/Copy.plist"), updated);
    EXPECT_EQ(DriversNames(), (std::vector<std::string>{"Copy.plist", "Info.plist"}));
}

// A member of the list's group may write it but cannot give a new file root's ownership.
TEST_F(RootSafety, GroupMembersUpdateKeepsOwnerGroupAndMode) {
    const gid_t staff = other_.gid;
    testkit::DroppedUser member = testkit::UnusedUser(other_.uid + 1);
    member.gid = staff + 1;
    member.groups = {staff};
    ASSERT_EQ(chown(Drivers().c_str(), 0, staff), 0);
    ASSERT_EQ(chmod(Drivers().c_str(), 0775), 0);
    ASSERT_EQ(chown(List().c_str(), 0, staff), 0);
    ASSERT_EQ(chmod(List().c_str(), 0664), 0);
    ASSERT_EQ(chmod(sandbox_.PathOf("Harlowmere.cfg").c_str(), 0644), 0);
    testkit::RunOptions options;
    options.user = &member;

    const testkit::RunResult result =
        sandbox_.Run(testkit::ReachableCopy(HARLOWMERE_BINARY), {"update"}, options);
    EXPECT_EQ(result.status, 0) << result.out;
    const struct stat status = StatusOf(List());
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_gid, staff);
    EXPECT_EQ(status.st_mode & 07777, 0664u);
    EXPECT_NE(sandbox_.Read("drivers/Info.plist").find("Harlowmere Root Reader"), std::string::npos);
    EXPECT_EQ(DriversNames(), std::vector<std::string>{"Info.plist"});
}

// Such an install would let any user pick the root-owned list that root's rights edit.
TEST_F(RootSafety, SetIdInstallIsRefused) {
    const std::string copy = sandbox_.PathOf("harlowmere");
    sandbox_.Write("harlowmere", testkit::ReadFile(HARLOWMERE_BINARY));
    testkit::RunOptions options;
    options.user = &other_;
    for (const mode_t mode : {04755, 02755}) {
        // The leak check of a sanitized build cannot inspect a process that is set-ID and
        // not root, and ends it with a failure of its own.
        if (mode == 02755 && testkit::cAddressSanitized) continue;
        ASSERT_EQ(chmod(copy.c_str(), mode), 0);
        const testkit::RunResult result = sandbox_.Run(copy, {"update"}, options);
        EXPECT_EQ(result.out, "Error: harlowmere must not be installed set-user-ID or set-group-ID\n")
            << mode << ": " << result.err;
        EXPECT_NE(result.err.find("Reason: a set-ID program would let any user who runs it choose which "
                                  "root-owned list is edited; remove the bits with chmod u-s,g-s\n"),
                  std::string::npos)
            << mode << ": " << result.err;
        EXPECT_EQ(result.status, 99) << mode;
        EXPECT_EQ(sandbox_.Read("drivers/Info.plist"), cList) << mode;
    }
}

}  // namespace
}  // namespace robustness
