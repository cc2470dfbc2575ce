// Memory that runs out while the command line is read ends the run as every other failure
// does: one line on standard output and status 1, never an abort.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/Sandbox.h"

namespace robustness {
namespace {

// The shim is preloaded the Linux way, so this run exists only where it is built.
#ifdef ALLOCATION_SHIM
TEST(AllocationFailure, WhileReadingTheCommandLineIsReportedAsAFailure) {
    if (testkit::cAddressSanitized)
        GTEST_SKIP() << "the sanitizer's allocator reports a failed allocation as fatal";
    const testkit::Sandbox sandbox;
    testkit::RunOptions options;
    options.preloaded = {ALLOCATION_SHIM};
    options.environment = {{"ALLOCATION_LIMIT", "65536"}};
    // Long enough that keeping the path needs a block above the limit; one argument may
    // hold up to 128 KiB.
    const std::string path(100000, 'x');

    const testkit::RunResult result = sandbox.Run(HARLOWMERE_BINARY, {"update", "-config=" + path}, options);
    EXPECT_EQ(result.out, "Exception: std::bad_alloc.\n");
    EXPECT_EQ(result.status, 1);
}
#endif

}  // namespace
}  // namespace robustness
