#include "yel/FileLock.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "yel/FileDescriptor.h"
#include "tests/support/ScopedTempDir.h"
#include "yel/Exception.h"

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
        LockExclusively(waiter.Get(), milliseconds(300));
        ADD_FAILURE() << "took a lock that another holds";
    } catch (const Exception& refusal) {
        EXPECT_STREQ(refusal.what(), "The list is locked by another process; nothing was written");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(300));

    // Once the holder lets go, the waiter gets it.
    holder = FileDescriptor();
    EXPECT_TRUE(LockExclusively(waiter.Get(), milliseconds(300)));
}

}  // namespace

}  // namespace yel
