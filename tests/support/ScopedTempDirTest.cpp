#include "tests/support/ScopedTempDir.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// Where the temporary directory is reached through a link (/tmp on macOS), the folders made
// below it are named by their real path, the one the tool shows for them.
TEST(ScopedTempDir, LivesBelowTheRealPathOfItsParent) {
    const testkit::ScopedTempDir outer;
    const std::string linked = outer.PathOf("linked");
    ASSERT_EQ(symlink(outer.Path().c_str(), linked.c_str()), 0);
    const testkit::ScopedTempDir inner("inner", 0700, linked);
    EXPECT_EQ(inner.Path().rfind(outer.Path() + "/inner-", 0), 0u) << inner.Path();
}

}  // namespace
