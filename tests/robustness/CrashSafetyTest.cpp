// The update killed with SIGKILL at random moments: whatever the moment, the driver list
// holds exactly its old bytes or exactly its new ones, never a mixture or a cut-off file,
// and the next run removes the temporary file that a killed one left.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/support/DriverList.h"
#include "tests/support/Fixtures.h"
#include "tests/support/InterruptionMoments.h"
#include "tests/support/Sandbox.h"
#include "yel/file/TemporaryFile.h"

namespace robustness {
namespace {

const int cKilledRuns = 200;
const int cMaximumRuns = 2000;
const std::size_t cReaders = 10000;

TEST(CrashSafety, KilledUpdateLeavesOldOrNewBytes) {
    const testkit::Sandbox sandbox;
    const std::string original = testkit::GenerateDriverList(cReaders);
    sandbox.Write("Harlowmere.cfg", testkit::ReaderConfig("Info.plist", "Harlowmere & Co <Crash> Reader"));
    sandbox.Write("Info.plist", original);

    // Undisturbed runs give the new bytes and the span within which the kills fall, so that a
    // kill can land anywhere up to the end of a run.
    testkit::InterruptionMoments moments(
        testkit::UndisturbedUpdate(sandbox, HARLOWMERE_BINARY, "Info.plist", original));
    const std::string updated = sandbox.Read("Info.plist");
    ASSERT_NE(updated, original);
    const std::vector<std::string> names = sandbox.Names();

    int runs = 0, killed = 0, old = 0, replaced = 0, leftovers = 0;
    // Runs go on until enough of them were ended by the kill; a run that finished first is
    // checked all the same.
    while (killed < cKilledRuns && runs < cMaximumRuns) {
        ++runs;
        sandbox.Write("Info.plist", original);
        const testkit::RunResult result =
            sandbox.RunInterrupted(HARLOWMERE_BINARY, {"update"}, SIGKILL, moments.Next());
        killed += result.status == -SIGKILL;
        const std::string now = sandbox.Read("Info.plist");
        ASSERT_TRUE(now == original || now == updated)
            << "run " << runs << " (seed " << moments.Seed() << ") left " << now.size()
            << " bytes, neither the old " << original.size() << " nor the new " << updated.size();
        (now == original ? old : replaced) += 1;
        // A process killed before its rename cannot remove its temporary file; it never
        // stands in for the list, and the next run that gets to the list removes it.
        std::size_t temporary = 0;
        for (const std::string& name : sandbox.Names()) {
            pid_t maker = 0;
            temporary += yel::ParseTemporaryName(name, "Info.plist", maker);
        }
        leftovers += result.status == -SIGKILL && temporary > 0;
        ASSERT_EQ(sandbox.Names().size(), names.size() + temporary);
        if (result.status == 0) {
            ASSERT_EQ(sandbox.Names(), names) << "a finished run left temporary files of killed runs";
        }
    }
    sandbox.Write("Info.plist", original);
    ASSERT_EQ(sandbox.Run(HARLOWMERE_BINARY, {"update"}).status, 0);
    EXPECT_EQ(sandbox.Names(), names);
    std::printf(
        "runs: %d (seed %u), killed: %d, old bytes: %d, new bytes: %d, kills after which temporary files "
        "stood (later runs removed them): %d, "
        "bytes lost: 0\n",
        runs, moments.Seed(), killed, old, replaced, leftovers);
    EXPECT_EQ(killed, cKilledRuns) << "too few kills landed while a run was under way";
}

}  // namespace
}  // namespace robustness
