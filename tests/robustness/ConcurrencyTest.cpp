// Updates of one list that meet other programs: other updates at the same time, a holder
// of the lock, and a list swapped or edited while an update runs. Every registration lands
// exactly once, or the run refuses and leaves the other program's work alone.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/DriverList.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Sandbox.h"
#include "yel/file/FileLock.h"

namespace robustness {
namespace {

/// The values that register reader `reader`: its vendor, its product and its name.
std::vector<std::string> ReaderValues(int reader) {
    char vendor[16], product[16];
    std::snprintf(vendor, sizeof vendor, "0xA%03X", reader);
    std::snprintf(product, sizeof product, "0xB%03X", reader);
    return {vendor, product, "Concurrent Reader " + std::to_string(reader)};
}

/// A configuration that registers reader `reader` in Info.plist.
std::string ReaderConfig(int reader) {
    const std::vector<std::string> values = ReaderValues(reader);
    return testkit::ReaderConfig("Info.plist", values[2], values[0], values[1]);
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

/// Runs one update for each of `readers` at the same time on a fresh list and checks that
/// each reader's entries stand in the list exactly once and that nothing else was left.
void RunTogether(const std::vector<int>& readers, int round) {
    const testkit::Sandbox sandbox;
    const std::string original = testkit::GenerateDriverList(20000);
    sandbox.Write("Info.plist", original);
    std::vector<pid_t> runs;
    for (std::size_t run = 0; run < readers.size(); ++run) {
        sandbox.Write("reader" + std::to_string(run) + ".cfg", ReaderConfig(readers[run]));
    }
    for (std::size_t run = 0; run < readers.size(); ++run) {
        runs.push_back(
            sandbox.Start(HARLOWMERE_BINARY, {"update", "-config=reader" + std::to_string(run) + ".cfg"}));
    }
    for (const pid_t run : runs) {
        const testkit::RunResult result = sandbox.Finish(run);
        ASSERT_EQ(result.status, 0) << "round " << round << ": " << result.out << result.err;
    }
    const std::string list = sandbox.Read("Info.plist");
    std::size_t grown = 0;
    for (const int reader : readers) {
        for (const std::string& value : ReaderValues(reader)) {
            const std::string entry = "<string>" + value + "</string>";
            ASSERT_EQ(Count(list, entry), 1u) << "round " << round << ", reader " << reader << ": " << value;
            grown += entry.size() + std::string("\n\t\t").size();
        }
    }
    std::vector<int> distinct(readers);
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    if (distinct.size() == readers.size()) {
        EXPECT_EQ(list.size(), original.size() + grown) << "round " << round;
    }
    for (const std::string& name : sandbox.Names()) {
        EXPECT_TRUE(name == "Info.plist" || name.find(".cfg") != std::string::npos) << name << " left behind";
    }
}

TEST(Concurrency, TwoInstallersAtOnceBothLand) {
    for (int round = 0; round < 25; ++round) ASSERT_NO_FATAL_FAILURE(RunTogether({1, 2}, round));
}

TEST(Concurrency, EightInstallersAtOnceAllLand) {
    for (int round = 0; round < 10; ++round)
        ASSERT_NO_FATAL_FAILURE(RunTogether({1, 2, 3, 4, 5, 6, 7, 8}, round));
}

TEST(Concurrency, SameReaderTwiceLandsOnce) {
    for (int round = 0; round < 10; ++round) ASSERT_NO_FATAL_FAILURE(RunTogether({7, 7}, round));
}

/// Holds, for as long as it lives, the lock that an update of the entry `name` of
/// `directory` waits for: root's lock file for it under privilege, the list's own otherwise.
class LockHolder {
public:
    LockHolder(const std::string& directory, const std::string& name) {
        if (geteuid() == 0) {
            struct stat status = {};
            stat(directory.c_str(), &status);
            lock_ = yel::TakePrivilegedLock(status, name);
            return;
        }
        lock_ = yel::FileDescriptor(open((directory + "/" + name).c_str(), O_RDONLY | O_CLOEXEC));
        if (!lock_.IsOpen() || flock(lock_.Get(), LOCK_EX) != 0)
            throw std::runtime_error("cannot lock " + name);
    }

private:
    yel::FileDescriptor lock_;
};

// A program that holds the update's lock and never lets go must not hang the update.
TEST(Concurrency, LockHeldByAnotherProcessIsRefusedAfterTheWait) {
    const testkit::Sandbox sandbox;
    const std::string original = testkit::GenerateDriverList(10);
    sandbox.Write("Info.plist", original);
    sandbox.Write("Harlowmere.cfg", ReaderConfig(1));
    testkit::RunResult result;
    std::chrono::steady_clock::duration waited;
    {
        const LockHolder holder(sandbox.Directory(), "Info.plist");
        const auto started = std::chrono::steady_clock::now();
        result = sandbox.Run(HARLOWMERE_BINARY, {"update"});
        waited = std::chrono::steady_clock::now() - started;
    }

    EXPECT_EQ(result.out, "Error: The list is locked by another process; nothing was written\n");
    EXPECT_EQ(result.status, 99);
    EXPECT_GE(waited, std::chrono::seconds(10));
    EXPECT_LT(waited, std::chrono::seconds(15));
    EXPECT_EQ(sandbox.Read("Info.plist"), original);
    EXPECT_EQ(sandbox.Names(), (std::vector<std::string>{"Harlowmere.cfg", "Info.plist"}));
}

// Anyone who may read the list can hold its own lock; root waits for that one only a second.
TEST(Concurrency, ReaderHoldingTheListsLockDelaysRootAtMostASecond) {
    if (geteuid() != 0) GTEST_SKIP() << "root's runs take a lock of their own";
    const testkit::Sandbox sandbox;
    sandbox.Write("Info.plist", testkit::GenerateDriverList(10));
    sandbox.Write("Harlowmere.cfg", ReaderConfig(1));
    const int reader = open(sandbox.PathOf("Info.plist").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(reader, LOCK_SH), 0);

    const auto started = std::chrono::steady_clock::now();
    const testkit::RunResult result = sandbox.Run(HARLOWMERE_BINARY, {"update"});
    const auto waited = std::chrono::steady_clock::now() - started;
    close(reader);

    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_EQ(Count(sandbox.Read("Info.plist"), "<string>Concurrent Reader 1</string>"), 1u);
}

// The swaps happen inside the chosen call of the run, through the preloaded shim.
#ifdef FAULT_SHIM
testkit::RunOptions Swapping(const std::string& before, const std::string& to,
                             const std::string& name = "Info.plist") {
    testkit::RunOptions options;
    options.preloaded = {FAULT_SHIM};
    options.environment = {
        {"SWAP_BEFORE", before},
        {"SWAP_NAME", name},
        {"SWAP_TO", to},
    };
    options.alarmSeconds = 20;
    return options;
}

const std::string cChanged = "Error: The list changed while it was being updated; nothing was written\n";

TEST(ListSwap, LinkSwappedInAfterTheReadIsNeverWrittenThrough) {
    const testkit::Sandbox sandbox, elsewhere;
    const std::string original = testkit::GenerateDriverList(10);
    sandbox.Write("Info.plist", original);
    sandbox.Write("Harlowmere.cfg", ReaderConfig(1));
    elsewhere.Write("secret", "root's own file\n");

    const testkit::RunResult result =
        sandbox.Run(HARLOWMERE_BINARY, {"update"}, Swapping("create", "link:" + elsewhere.PathOf("secret")));
    EXPECT_EQ(result.out, cChanged);
    EXPECT_EQ(result.status, 99);
    EXPECT_EQ(elsewhere.Read("secret"), "root's own file\n");
    EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"secret"});
    EXPECT_EQ(sandbox.Names(),
              (std::vector<std::string>{"Harlowmere.cfg", "Info.plist", "Info.plist.swapped"}));
    EXPECT_EQ(sandbox.Read("Info.plist.swapped"), original);
}

TEST(ListSwap, PipeSwappedInBeforeTheOpenIsRefusedWithoutHanging) {
    const testkit::Sandbox sandbox;
    sandbox.Write("Info.plist", testkit::GenerateDriverList(10));
    sandbox.Write("Harlowmere.cfg", ReaderConfig(1));

    const testkit::RunResult result = sandbox.Run(HARLOWMERE_BINARY, {"update"}, Swapping("list", "fifo"));
    EXPECT_EQ(result.out, "Error: Not a regular file: Info.plist\n");
    EXPECT_EQ(result.status, 99);
}

// The configuration is looked at and read through one opening: a pipe held open by a writer
// that never writes, swapped in before that opening or before a second one, never holds the run.
TEST(ListSwap, ConfigurationSwappedForAHeldPipeNeverHoldsTheRun) {
    const struct {
        const char* before;
        std::string out;
        int status;
    } rows[] = {
        {"list", "Error: Not a regular file: Harlowmere.cfg\n", 99},
        {"reopen", "", 0},
    };
    for (const auto& row : rows) {
        const testkit::Sandbox sandbox;
        sandbox.Write("Info.plist", testkit::GenerateDriverList(10));
        sandbox.Write("Harlowmere.cfg", ReaderConfig(1));

        const testkit::RunResult result =
            sandbox.Run(HARLOWMERE_BINARY, {"update"}, Swapping(row.before, "held-fifo", "Harlowmere.cfg"));
        EXPECT_EQ(result.out, row.out) << row.before;
        EXPECT_EQ(result.status, row.status) << row.before << ": " << result.err;
    }
}

TEST(ListSwap, InPlaceEditDuringTheUpdateIsKeptAndRefused) {
    const testkit::Sandbox sandbox;
    const std::string original = testkit::GenerateDriverList(10);
    sandbox.Write("Info.plist", original);
    sandbox.Write("Harlowmere.cfg", ReaderConfig(1));

    const testkit::RunResult result = sandbox.Run(HARLOWMERE_BINARY, {"update"}, Swapping("create", "edit"));
    EXPECT_EQ(result.out, cChanged);
    EXPECT_EQ(result.status, 99);
    EXPECT_EQ(sandbox.Read("Info.plist"), "EDITED" + original.substr(6));
    EXPECT_EQ(sandbox.Names(), (std::vector<std::string>{"Harlowmere.cfg", "Info.plist"}));
}
#endif

}  // namespace
}  // namespace robustness
