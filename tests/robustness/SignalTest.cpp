// The update with a standard output that nobody reads: the outcome never changes. The
// update under termination signals, at every call, is InterruptionTest's.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/DriverList.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Sandbox.h"

namespace robustness {
namespace {

TEST(ClosedOutput, UpdateSucceedsWhenNobodyReadsTheTrace) {
    const testkit::Sandbox sandbox;
    const std::string original = testkit::GenerateDriverList(10);
    sandbox.Write("Harlowmere.cfg", testkit::ReaderConfig("Info.plist", "Harlowmere Signal Reader"));
    sandbox.Write("Info.plist", original);
    testkit::RunOptions options;
    options.closedStandardOutput = true;

    const testkit::RunResult result = sandbox.Run(HARLOWMERE_BINARY, {"update", "-v"}, options);
    EXPECT_EQ(result.status, 0);
    EXPECT_NE(sandbox.Read("Info.plist"), original);
    EXPECT_NE(sandbox.Read("Info.plist").find("Harlowmere Signal Reader"), std::string::npos);
}

}  // namespace
}  // namespace robustness
