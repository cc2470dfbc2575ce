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

#include "app/Commands.h"
#include "app/UpdateSettings.h"
#include "quan/Exception.h"
#include "tests/support/DriverList.h"
#include "tests/support/FaultySystem.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Process.h"
#include "tests/support/Sandbox.h"
#include "tests/support/ScopedTempDir.h"
#include "tests/support/TestUpdateSettings.h"
#include "yel/Exception.h"
#include "yel/FileConfig.h"
#include "yel/file/FileDescriptor.h"
#include "yel/file/FileLock.h"
#include "yel/file/System.h"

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

/// How an update run in this process ended, told as the tool tells it: status 0, 99 with
/// the text of a yel::Exception after "Error: " and its cause, or 1 with a result code's.
struct InProcessResult {
    int status;
    std::string out;
    std::string reason;
};

InProcessResult UpdateInProcess(const std::string& configPath, const harlowmere::UpdateSettings& settings) {
    try {
        yel::FileConfig config(configPath, false);
        const harlowmere::WarningSink ignore = [](const std::string&) {};
        DoUpdate(config, ignore, ignore, settings);
        return {0, "", ""};
    } catch (const yel::Exception& failure) {
        return {99, std::string("Error: ") + failure.what() + "\n", yel::ReasonOf(failure)};
    } catch (const quan::Exception& failure) {
        return {1, std::string("Exception: ") + failure.what() + "\n", yel::ReasonOf(failure)};
    }
}

/// An update in this process, with a lock directory of the test's own and short waits in
/// place of the tool's; whether it is privileged is the tests' own privilege.
class InProcessUpdate : public testing::Test {
protected:
    InProcessUpdate() : settings_(testkit::TestUpdateSettings(locks_.PathOf("locks"))) {
        sandbox_.Write("Harlowmere.cfg", testkit::ReaderConfig(sandbox_.PathOf("Info.plist"),
                                                               "Concurrent Reader 1", "0xA001", "0xB001"));
    }

    InProcessResult Update() const { return UpdateInProcess(sandbox_.PathOf("Harlowmere.cfg"), settings_); }

    /// Holds, for as long as the result lives, the lock that an update of Info.plist waits
    /// for: root's lock file for it under privilege, the list's own otherwise.
    yel::FileDescriptor HoldLock() const {
        if (settings_.privilege.privileged) {
            struct stat status = {};
            stat(sandbox_.Directory().c_str(), &status);
            yel::FileDescriptor lock = yel::TakePrivilegedLock(settings_.lock.privilegedDirectory, status,
                                                               "Info.plist", std::chrono::milliseconds(0));
            if (!lock.IsOpen()) throw std::runtime_error("cannot take root's lock for Info.plist");
            return lock;
        }
        yel::FileDescriptor lock(open(sandbox_.PathOf("Info.plist").c_str(), O_RDONLY | O_CLOEXEC));
        if (!lock.IsOpen() || flock(lock.Get(), LOCK_EX) != 0)
            throw std::runtime_error("cannot lock Info.plist");
        return lock;
    }

    /// The lock that HoldLock holds, as the refusal of an update names it.
    std::string HeldLockInWords() const {
        if (!settings_.privilege.privileged) return "the lock on " + sandbox_.PathOf("Info.plist");
        struct stat status = {};
        stat(sandbox_.Directory().c_str(), &status);
        return "root's lock file " + settings_.lock.privilegedDirectory + "/" +
               yel::PrivilegedLockName(status, "Info.plist") + " of Info.plist";
    }

    const testkit::ScopedTempDir locks_;
    const testkit::Sandbox sandbox_;
    harlowmere::UpdateSettings settings_;
};

// A program that holds the update's lock and never lets go must not hang the update.
TEST_F(InProcessUpdate, LockHeldByAnotherProcessIsRefusedAfterTheWait) {
    const std::string original = testkit::GenerateDriverList(10);
    sandbox_.Write("Info.plist", original);
    InProcessResult result;
    std::chrono::steady_clock::duration waited;
    {
        const yel::FileDescriptor holder = HoldLock();
        const auto started = std::chrono::steady_clock::now();
        result = Update();
        waited = std::chrono::steady_clock::now() - started;
    }

    EXPECT_EQ(result.out, "Error: The list is locked by another process; nothing was written\n");
    EXPECT_EQ(result.reason, "another process held " + HeldLockInWords() + " for the whole wait of 200 ms");
    EXPECT_EQ(result.status, 99);
    EXPECT_GE(waited, settings_.lock.patience);
    EXPECT_EQ(sandbox_.Read("Info.plist"), original);
    EXPECT_EQ(sandbox_.Names(), (std::vector<std::string>{"Harlowmere.cfg", "Info.plist"}));
}

// Anyone who may read the list can hold its own lock; root waits for that one only briefly
// and then goes on under its own.
TEST_F(InProcessUpdate, ReaderHoldingTheListsLockDoesNotStopRoot) {
    if (!settings_.privilege.privileged) GTEST_SKIP() << "root's runs take a lock of their own";
    sandbox_.Write("Info.plist", testkit::GenerateDriverList(10));
    const yel::FileDescriptor reader(open(sandbox_.PathOf("Info.plist").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(flock(reader.Get(), LOCK_SH), 0);

    const InProcessResult result = Update();
    EXPECT_EQ(result.status, 0) << result.out;
    EXPECT_EQ(Count(sandbox_.Read("Info.plist"), "<string>Concurrent Reader 1</string>"), 1u);
}

/// A pipe whose two ends are closed when it goes.
class Pipe {
public:
    Pipe() {
        int ends[2];
        if (pipe(ends) != 0) throw std::runtime_error("no pipe");
        read_ = yel::FileDescriptor(ends[0]);
        write_ = yel::FileDescriptor(ends[1]);
    }
    /// Sends one byte; false when the reader is gone.
    bool Signal() const { return write(write_.Get(), "x", 1) == 1; }
    /// Waits for one byte; false when every writer is gone first.
    bool Await() const {
        char byte;
        return read(read_.Get(), &byte, 1) == 1;
    }
    std::string ReadAll() const {
        std::string text;
        char block[512];
        for (ssize_t got; (got = read(read_.Get(), block, sizeof block)) > 0;) text.append(block, got);
        return text;
    }
    void CloseWriting() { write_.Close(); }
    int WritingEnd() const { return write_.Get(); }

private:
    yel::FileDescriptor read_, write_;
};

// The list's owner runs an ordinary update of a list in root's directory, so it rewrites the
// file in place, under the list's own lock; root, which waits for that lock only briefly,
// renames a new list into place after the owner's last check and before its write. The
// owner's content then goes to the file that root replaced: its run must not report success.
TEST_F(InProcessUpdate, UpdateOvertakenWhileRewritingInPlaceSaysSo) {
    if (!settings_.privilege.privileged) GTEST_SKIP() << "needs root, to run as the list's owner and as root";
    const testkit::DroppedUser owner = testkit::UnusedUser();
    const std::string original = testkit::GenerateDriverList(10);
    const std::string roots = testkit::GenerateDriverList(12);
    sandbox_.Write("Info.plist", original);
    ASSERT_EQ(chown(sandbox_.PathOf("Info.plist").c_str(), owner.uid, owner.gid), 0);
    sandbox_.Write("Roots.plist", roots);

    harlowmere::UpdateSettings settings = settings_;
    settings.privilege = {owner.uid, false};
    Pipe atCommit, renamed, report;
    settings.beforeCommit = [&] {
        atCommit.Signal();
        renamed.Await();
    };
    testkit::RunOptions asOwner;
    asOwner.user = &owner;
    const pid_t run = testkit::StartChild(
        [&] {
            const InProcessResult result = UpdateInProcess(sandbox_.PathOf("Harlowmere.cfg"), settings);
            const std::string told = std::to_string(result.status) + "\n" + result.out + result.reason;
            return write(report.WritingEnd(), told.data(), told.size()) == static_cast<ssize_t>(told.size())
                       ? 0
                       : 1;
        },
        asOwner);
    report.CloseWriting();
    const bool reached = atCommit.Await();
    if (reached) {
        EXPECT_EQ(rename(sandbox_.PathOf("Roots.plist").c_str(), sandbox_.PathOf("Info.plist").c_str()), 0);
    }
    renamed.Signal();
    const std::string told = report.ReadAll();
    EXPECT_EQ(testkit::WaitFor(run), 0);
    ASSERT_TRUE(reached) << "the owner's run never came to its commit: " << told;

    EXPECT_EQ(told, "99\nError: The list changed while it was being updated; the update did not reach it\n" +
                        sandbox_.PathOf("Info.plist") +
                        " was replaced by another program after it was opened");
    EXPECT_EQ(sandbox_.Read("Info.plist"), roots);
    EXPECT_EQ(sandbox_.Names(), (std::vector<std::string>{"Harlowmere.cfg", "Info.plist"}));
}

// The name is looked at once more after the comparison of the content, which reads the whole
// list, right before the rename: a new list renamed into place during the comparison is kept,
// and the update writes nothing. The swap is made when the comparison maps the list, once the
// look before the comparison has passed.
TEST_F(InProcessUpdate, ListSwappedInRightBeforeTheRenameIsKeptAndRefused) {
    const std::string original = testkit::GenerateDriverList(10);
    const std::string others = testkit::GenerateDriverList(12);
    sandbox_.Write("Info.plist", original);
    sandbox_.Write("Others.plist", others);

    InProcessResult result;
    {
        testkit::FaultySystem seam;
        seam.Run(testkit::NthCall(yel::ECall::Map, 1), [&] {
            EXPECT_EQ(rename(sandbox_.PathOf("Others.plist").c_str(), sandbox_.PathOf("Info.plist").c_str()),
                      0);
        });
        result = Update();
        EXPECT_TRUE(seam.Fired()) << "the update ended before it compared the content";
    }
    EXPECT_EQ(result.out, "Error: The list changed while it was being updated; nothing was written\n");
    EXPECT_EQ(result.status, 99);
    EXPECT_EQ(sandbox_.Read("Info.plist"), others);
    EXPECT_EQ(sandbox_.Names(), (std::vector<std::string>{"Harlowmere.cfg", "Info.plist"}));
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
