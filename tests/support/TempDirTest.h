// The GoogleTest side of the kit: a fixture whose every test gets a fresh directory of its
// own, removed with all it holds after the test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "tests/support/Files.h"
#include "tests/support/ScopedTempDir.h"

namespace testkit {

/// A test fixture with a fresh private directory (0700) for each test.
class TempDirTest : public testing::Test {
protected:
    const std::string& Root() const { return directory_.Path(); }
    /// `name` inside the directory; `name` may hold folders.
    std::string PathOf(const std::string& name) const { return directory_.PathOf(name); }
    /// Writes `bytes` to `name` inside the directory and gives its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        WriteFile(PathOf(name), bytes);
        return PathOf(name);
    }

private:
    const ScopedTempDir directory_;
};

}  // namespace testkit
