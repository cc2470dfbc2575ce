// The update under signals: an interruption during the write leaves the old bytes or the
// new ones and never a temporary file; an interruption ignored at start stays ignored; a
// standard output that nobody reads never changes the outcome.
#include <signal.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/DriverList.h"
#include "tests/support/Fixtures.h"
#include "tests/support/InterruptionMoments.h"
#include "tests/support/Sandbox.h"

namespace robustness {
namespace {

const std::string cConfig = testkit::ReaderConfig("Info.plist", "Harlowmere Signal Reader");
// Large enough that a signal sent at a random moment often lands during the write.
const std::size_t cReaders = 40000;

/// A sandbox with the configuration and a large list, the moments within a run at which the
/// signals are sent, and the list's bytes after one update.
class InterruptedUpdate : public testing::Test {
protected:
    void SetUp() override {
        sandbox_.Write("Harlowmere.cfg", cConfig);
        moments_.emplace(testkit::UndisturbedUpdate(sandbox_, HARLOWMERE_BINARY, "Info.plist", original_));
        updated_ = sandbox_.Read("Info.plist");
    }

    const testkit::Sandbox sandbox_;
    const std::string original_ = testkit::GenerateDriverList(cReaders);
    std::optional<testkit::InterruptionMoments> moments_;
    std::string updated_;
};

TEST_F(InterruptedUpdate, LeavesOldOrNewBytesAndNoTemporaryFile) {
    const unsigned seed = moments_->Seed();
    const std::vector<std::string> names = {"Harlowmere.cfg", "Info.plist"};
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        int interrupted = 0, runs = 0;
        while (interrupted < 40 && runs < 400) {
            ++runs;
            sandbox_.Write("Info.plist", original_);
            const testkit::RunResult result =
                sandbox_.RunInterrupted(HARLOWMERE_BINARY, {"update"}, signal, moments_->Next());
            ASSERT_TRUE(result.status == 0 || result.status == -signal) << result.status << " " << result.out;
            interrupted += result.status == -signal;
            const std::string now = sandbox_.Read("Info.plist");
            ASSERT_TRUE(now == original_ || now == updated_) << "signal " << signal << ", seed " << seed;
            ASSERT_EQ(sandbox_.Names(), names) << "signal " << signal << ", seed " << seed;
        }
        EXPECT_EQ(interrupted, 40) << "too few signals of " << signal << " landed during a run";
    }
}

// A run started under nohup, or by a shell for a background job, keeps ignoring them.
TEST_F(InterruptedUpdate, SignalIgnoredAtStartStaysIgnored) {
    sandbox_.Write("Info.plist", original_);
    testkit::RunOptions options;
    options.ignoredSignals = {SIGINT, SIGHUP};
    const pid_t child = sandbox_.Start(HARLOWMERE_BINARY, {"update"}, options);
    // Until the run is over; a process that is gone but not yet waited for takes them too.
    for (int sent = 0; sent < 200; ++sent) {
        kill(child, sent % 2 ? SIGINT : SIGHUP);
        testkit::SleepFor(moments_->Span() / 100);
    }
    const testkit::RunResult result = sandbox_.Finish(child);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(sandbox_.Read("Info.plist"), updated_);
}

TEST(ClosedOutput, UpdateSucceedsWhenNobodyReadsTheTrace) {
    const testkit::Sandbox sandbox;
    const std::string original = testkit::GenerateDriverList(10);
    sandbox.Write("Harlowmere.cfg", cConfig);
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
