// The built tool stopped at random moments, a smoke test of the binary itself: by SIGKILL,
// or by SIGTERM, SIGINT or SIGHUP, it leaves exactly the old bytes of the list or exactly the
// new ones, a signal never leaves a temporary file, and the next run removes what a kill
// left. A moment may fall before, after or between the steps, and nothing counts where they
// fell: every call of the update is stopped at in turn by the interruption tests, in process.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/support/DriverList.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Sandbox.h"
#include "yel/file/TemporaryFile.h"

namespace robustness {
namespace {

const int cRuns = 24;
const int cSignals[] = {SIGKILL, SIGTERM, SIGINT, SIGHUP};
// The moments fall within the first 40 ms after the start; where in a run that is depends on
// the machine, and nothing here depends on it.
const std::chrono::milliseconds cLatest{40};
const std::size_t cReaders = 10000;

std::size_t TemporaryFiles(const std::vector<std::string>& names) {
    std::size_t temporary = 0;
    for (const std::string& name : names) {
        pid_t maker = 0;
        temporary += yel::ParseTemporaryName(name, "Info.plist", maker);
    }
    return temporary;
}

TEST(CrashSafety, BuiltToolStoppedAtRandomMomentsLeavesOldOrNewBytes) {
    const testkit::Sandbox sandbox;
    const std::string original = testkit::GenerateDriverList(cReaders);
    sandbox.Write("Harlowmere.cfg", testkit::ReaderConfig("Info.plist", "Harlowmere & Co <Crash> Reader"));
    sandbox.Write("Info.plist", original);
    ASSERT_EQ(sandbox.Run(HARLOWMERE_BINARY, {"update"}).status, 0);
    const std::string updated = sandbox.Read("Info.plist");
    ASSERT_NE(updated, original);
    const std::vector<std::string> names = sandbox.Names();

    const unsigned seed = std::random_device()();
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::chrono::nanoseconds::rep> moment(
        0, std::chrono::nanoseconds(cLatest).count());
    // The temporary files that killed runs left, until a run gets as far as removing them.
    std::size_t left = 0;
    for (int run = 0; run < cRuns; ++run) {
        const int signal = cSignals[run % 4];
        const std::string where = "run " + std::to_string(run) + " (seed " + std::to_string(seed) +
                                  "), signal " + std::to_string(signal);
        sandbox.Write("Info.plist", original);
        const testkit::RunResult result = sandbox.RunInterrupted(HARLOWMERE_BINARY, {"update"}, signal,
                                                                 std::chrono::nanoseconds(moment(random)));
        ASSERT_TRUE(result.status == 0 || result.status == -signal) << where << ": " << result.status;
        const std::string now = sandbox.Read("Info.plist");
        ASSERT_TRUE(now == original || now == updated)
            << where << ": " << now.size() << " bytes, neither the old " << original.size() << " nor the new "
            << updated.size();
        const std::vector<std::string> after = sandbox.Names();
        const std::size_t temporary = TemporaryFiles(after);
        ASSERT_EQ(after.size(), names.size() + temporary) << where;
        ASSERT_TRUE(temporary <= left || signal == SIGKILL) << where << ": a signal left a temporary file";
        left = temporary;
    }
    sandbox.Write("Info.plist", original);
    ASSERT_EQ(sandbox.Run(HARLOWMERE_BINARY, {"update"}).status, 0);
    EXPECT_EQ(sandbox.Read("Info.plist"), updated);
    EXPECT_EQ(sandbox.Names(), names) << "the next run left the temporary files of killed runs";
    std::printf("runs: %d (seed %u)\n", cRuns, seed);
}

}  // namespace
}  // namespace robustness
