#include "yel/file/FileLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/FaultySystem.h"
#include "tests/support/Files.h"
#include "tests/support/ScopedTempDir.h"
#include "yel/Exception.h"
#include "yel/file/FileDescriptor.h"
#include "yel/file/System.h"

namespace yel {

namespace {

using std::chrono::milliseconds;

// The wait is shown by its attempts, not by the clock: without patience a held lock is given
// up after one attempt; with patience the lock is tried again until the holder lets go (here
// at the third attempt, which the seam's action chooses).
TEST(ListLock, WaitsForAnotherHolderThenGivesUp) {
    const testkit::ScopedTempDir directory;
    const std::string path = directory.PathOf("Info.plist");
    FileDescriptor holder(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(holder.IsOpen());
    // Locks belong to open files, so a second opening of the same file competes for it.
    const FileDescriptor waiter(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(TryLockExclusively(holder.Get(), milliseconds(0)), ELockResult::Locked);

    {
        testkit::FaultySystem seam;
        EXPECT_EQ(TryLockExclusively(waiter.Get(), milliseconds(0)), ELockResult::Busy);
        EXPECT_EQ(seam.Calls(ECall::Lock), 1);
    }

    // An update's opening gives up the same way, and says which lock it waited for and how long.
    LockSettings settings;
    settings.patience = milliseconds(300);
    const UpdateOpening opening = OpenLockedForUpdate(path, false, settings);
    EXPECT_EQ(opening.result, EUpdateOpening::Busy);
    EXPECT_FALSE(opening.file.has_value());
    EXPECT_EQ(opening.reason, "another process held the lock on " + path + " for the whole wait of 300 ms");

    // Once the holder lets go, the waiter gets it.
    testkit::FaultySystem seam;
    seam.Run(testkit::NthCall(ECall::Lock, 3), [&holder] { holder = FileDescriptor(); });
    EXPECT_EQ(TryLockExclusively(waiter.Get(), std::chrono::minutes(10)), ELockResult::Locked);
    EXPECT_TRUE(seam.Fired());
    EXPECT_EQ(seam.Calls(ECall::Lock), 3);
}

// Root's lock file depends on the directory itself and the name, not on the path to them,
// and every name, however long, maps to one of the fixed set.
TEST(PrivilegedLock, NameFollowsTheDirectoryAndTheEntryName) {
    struct stat directory = {};
    directory.st_dev = 2049;
    directory.st_ino = 131074;
    const std::string longName(250, 'n');
    const std::string name = PrivilegedLockName(directory, longName);
    EXPECT_EQ(name, PrivilegedLockName(directory, longName));
    EXPECT_EQ(name.compare(0, 5, "lock-"), 0) << name;
    EXPECT_LT(std::stoul(name.substr(5)), cPrivilegedLockFiles);

    std::vector<std::string> names;
    for (const char* entry : {"Info.plist", "Other.plist", "Third.plist", "Fourth.plist"}) {
        names.push_back(PrivilegedLockName(directory, entry));
    }
    directory.st_ino += 1;
    names.push_back(PrivilegedLockName(directory, "Info.plist"));
    std::sort(names.begin(), names.end());
    EXPECT_NE(std::unique(names.begin(), names.end()), names.begin() + 1) << "every list shares one lock";
}

// The lock directory given is made as root's own when missing, and taken only when no one
// but root can change it; a lock file held elsewhere is waited for, then given up on.
TEST(PrivilegedLock, TakesOnlyALockDirectoryOfRootsAlone) {
    if (geteuid() != 0) GTEST_SKIP() << "root's lock files are root's alone";
    const testkit::ScopedTempDir folder;
    struct stat list = {};
    ASSERT_EQ(stat(folder.Path().c_str(), &list), 0);
    const std::string made = folder.PathOf("made");

    const FileDescriptor lock = TakePrivilegedLock(made, list, "Info.plist", milliseconds(0));
    ASSERT_TRUE(lock.IsOpen());
    struct stat status = {};
    ASSERT_EQ(lstat(made.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    EXPECT_EQ(testkit::ListNames(made).size(), cPrivilegedLockFiles);
    EXPECT_FALSE(TakePrivilegedLock(made, list, "Info.plist", milliseconds(50)).IsOpen())
        << "took a lock that another holds";

    const struct {
        const char* name;
        mode_t mode;
        uid_t owner;
        bool link;
        std::string reason;
    } rows[] = {
        {"another user's", 0700, 42000, false, "it is owned by user 42000"},
        {"writable by its group", 0770, 0, false, "others can write it"},
        {"a link to root's own", 0700, 0, true, "it cannot be opened as a directory"},
    };
    for (const auto& row : rows) {
        const std::string path = folder.PathOf(row.name);
        if (row.link) {
            ASSERT_EQ(symlink(made.c_str(), path.c_str()), 0);
        } else {
            ASSERT_EQ(mkdir(path.c_str(), row.mode), 0);
            ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
            ASSERT_EQ(chown(path.c_str(), row.owner, 0), 0);
        }
        try {
            TakePrivilegedLock(path, list, "Info.plist", milliseconds(0));
            ADD_FAILURE() << row.name << ": taken";
        } catch (const Exception& refusal) {
            EXPECT_EQ(refusal.what(), "The lock directory " + path + " cannot be used: " + row.reason)
                << row.name;
            // A failed call is named with its error (which the systems word differently here);
            // a rule that refused says it all in the message.
            const std::string failedOpen = "cannot open " + path + ": ";
            EXPECT_EQ(ReasonOf(refusal).substr(0, row.link ? failedOpen.size() : 0),
                      row.link ? failedOpen : "")
                << row.name;
            EXPECT_EQ(ReasonOf(refusal).empty(), !row.link) << row.name;
        }
        EXPECT_EQ(testkit::ListNames(row.link ? made : path).size(), row.link ? cPrivilegedLockFiles : 0u)
            << row.name;
    }
}

}  // namespace

}  // namespace yel
