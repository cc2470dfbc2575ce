#include "yel/file/FileLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/ScopedTempDir.h"
#include "yel/Exception.h"
#include "yel/file/FileDescriptor.h"

namespace yel {

namespace {

using std::chrono::milliseconds;

TEST(ListLock, WaitsForAnotherHolderThenGivesUp) {
    const testkit::ScopedTempDir directory;
    const std::string path = directory.PathOf("Info.plist");
    FileDescriptor holder(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    ASSERT_TRUE(holder.IsOpen());
    // Locks belong to open files, so a second opening of the same file competes for it.
    const FileDescriptor waiter(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(LockExclusively(holder.Get()));

    const auto started = std::chrono::steady_clock::now();
    try {
        LockExclusively(waiter.Get(), milliseconds(300), "the lock on " + path);
        ADD_FAILURE() << "took a lock that another holds";
    } catch (const Exception& refusal) {
        EXPECT_STREQ(refusal.what(), "The list is locked by another process; nothing was written");
        EXPECT_EQ(ReasonOf(refusal),
                  "another process held the lock on " + path + " for the whole wait of 300 ms");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(300));

    // Once the holder lets go, the waiter gets it.
    holder = FileDescriptor();
    EXPECT_TRUE(LockExclusively(waiter.Get(), milliseconds(300)));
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

}  // namespace

}  // namespace yel
