// Updates of one list that meet other programs: other updates at the same time, a holder
// of the lock, and a list swapped or edited while an update runs. Every registration lands
// exactly once, or the run refuses and leaves the other program's work alone.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "app/RunTool.h"
#include "app/UpdateSettings.h"
#include "quan/Exception.h"
#include "tests/support/DriverList.h"
#include "tests/support/FaultySystem.h"
#include "tests/support/Files.h"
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
#include "yel/file/TemporaryFile.h"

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
    {
        const yel::FileDescriptor holder = HoldLock();
        result = Update();
    }

    EXPECT_EQ(result.out, "Error: The list is locked by another process; nothing was written\n");
    EXPECT_EQ(result.reason, "another process held " + HeldLockInWords() + " for the whole wait of 200 ms");
    EXPECT_EQ(result.status, 99);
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
// and the update writes nothing. The swap is made at the comparison's last read, the last read
// before the rename, as a first run counts it: the look before the comparison has passed then.
TEST_F(InProcessUpdate, ListSwappedInRightBeforeTheRenameIsKeptAndRefused) {
    const std::string original = testkit::GenerateDriverList(10);
    const std::string others = testkit::GenerateDriverList(12);
    sandbox_.Write("Info.plist", original);
    long reads = 0;
    {
        testkit::FaultySystem seam;
        seam.Run(testkit::NthCall(yel::ECall::Rename, 1), [&] { reads = seam.Calls(yel::ECall::Read); });
        ASSERT_EQ(Update().status, 0);
        ASSERT_TRUE(seam.Fired()) << "the update made no rename";
    }
    sandbox_.Write("Info.plist", original);
    sandbox_.Write("Others.plist", others);

    InProcessResult result;
    {
        testkit::FaultySystem seam;
        seam.Run(testkit::NthCall(yel::ECall::Read, reads), [&] {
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

/// What a run of the tool is to meet at its calls; empty for an undisturbed run.
using Arm = std::function<void(testkit::FaultySystem&)>;

/// The status of a run of the tool that ended before an event armed for it happened.
const int cEventMissed = 3;

const std::string cChanged = "Error: The list changed while it was being updated; nothing was written\n";

/// True when this process holds a descriptor of the file that `file` describes.
bool HoldsDescriptorOf(const struct stat& file) {
    const std::unique_ptr<DIR, int (*)(DIR*)> descriptors(opendir("/dev/fd"), closedir);
    if (!descriptors) throw std::runtime_error("cannot list the descriptors in /dev/fd");
    while (const dirent* entry = readdir(descriptors.get())) {
        struct stat status = {};
        if (entry->d_name[0] != '.' && fstat(std::atoi(entry->d_name), &status) == 0 &&
            status.st_dev == file.st_dev && status.st_ino == file.st_ino) {
            return true;
        }
    }
    return false;
}

/// The tool's whole run, `harlowmere update` in a sandbox with a list and its configuration,
/// as main runs it, in a forked child of the kit (which, as root, sees the kit's own /run, so
/// that root's lock files are never the machine's), while another program swaps or edits the
/// list or the configuration at a chosen call of the run. The call is chosen by its number,
/// which a first undisturbed run learns, so the swap lands at the same step on every run.
class ListSwap : public testing::Test {
protected:
    ListSwap() { Restore(); }

    // A first run makes what only a first run makes (root's lock folder and its lock files),
    // so that every run after it makes the same calls.
    void SetUp() override {
        const testkit::RunResult first = RunTool({});
        ASSERT_EQ(first.status, 0) << first.out << first.err;
        Restore();
    }

    /// Puts the original list and configuration back, and takes away what a swap left.
    void Restore() const {
        for (const std::string& name : sandbox_.Names()) std::remove(sandbox_.PathOf(name).c_str());
        sandbox_.Write("Info.plist", original_);
        sandbox_.Write("Harlowmere.cfg", ReaderConfig(1));
    }

    /// Runs the tool with the seam armed by `arm`; a run that ended before every event armed
    /// for it happened ends with cEventMissed. A run that a pipe holds is ended by SIGALRM, so
    /// that it fails rather than holding the suite.
    testkit::RunResult RunTool(const Arm& arm) const {
        testkit::RunOptions options;
        options.alarmSeconds = 60;
        return sandbox_.RunForked(
            [&] {
                std::string program = "harlowmere", command = "update";
                char* argv[] = {&program[0], &command[0], nullptr};
                testkit::FaultySystem seam;
                if (arm) arm(seam);
                const int status = harlowmere::RunTool(2, argv);
                return !arm || seam.Fired() ? status : cEventMissed;
            },
            options);
    }

    /// The number, counted over all calls through the seam, of the call of an undisturbed
    /// run after which `happened` first holds; 0 when it never does. `happened` is asked
    /// before every call; the list and the configuration have their original bytes again
    /// afterwards.
    long CallAfterWhich(const std::function<bool()>& happened) const {
        std::remove(sandbox_.ReportPath().c_str());
        std::function<void()> ask;
        const testkit::RunResult run = RunTool([&](testkit::FaultySystem& seam) {
            testkit::FaultySystem* const asked = &seam;
            ask = [&ask, &happened, asked, this] {
                if (happened()) {
                    testkit::WriteFile(sandbox_.ReportPath(), std::to_string(asked->Calls() - 1));
                } else {
                    asked->Run(testkit::NthCallOfAll(asked->Calls() + 1), ask);
                }
            };
            seam.Run(testkit::NthCallOfAll(1), ask);
        });
        Restore();
        const std::string found = testkit::ReadFile(sandbox_.ReportPath());
        EXPECT_NE(found, "") << "it never happened in the run, which said " << run.out << run.err;
        return found.empty() ? 0 : std::stol(found);
    }

    /// The call of an undisturbed run that opens the file `name`.
    long OpeningOf(const std::string& name) const {
        struct stat file = {};
        if (stat(sandbox_.PathOf(name).c_str(), &file) != 0) throw std::runtime_error("no " + name);
        return CallAfterWhich([file] { return HoldsDescriptorOf(file); });
    }

    /// The call of an undisturbed run that makes the temporary file of the list, after the
    /// list was read.
    long CreationOfTheTemporaryFile() const {
        return CallAfterWhich([this] {
            pid_t maker = 0;
            for (const std::string& name : sandbox_.Names()) {
                if (yel::ParseTemporaryName(name, "Info.plist", maker)) return true;
            }
            return false;
        });
    }

    /// Arms `swap` to be made right before the call `nth`, counted over all calls.
    static Arm SwapBefore(long nth, const std::function<void()>& swap) {
        return [nth, swap](testkit::FaultySystem& seam) { seam.Run(testkit::NthCallOfAll(nth), swap); };
    }

    /// Moves the file `name` aside to `name`.swapped, as a program that swaps it does first.
    void MoveAside(const std::string& name) const {
        if (rename(sandbox_.PathOf(name).c_str(), sandbox_.PathOf(name + ".swapped").c_str()) != 0)
            throw std::runtime_error("cannot move " + name + " aside");
    }

    /// Puts a named pipe in place of the file `name`; `held`, it is kept open for writing by
    /// this process, for as long as it lives, without a byte written, so that a read of it
    /// waits for ever.
    void SwapForAPipe(const std::string& name, bool held) const {
        MoveAside(name);
        const std::string path = sandbox_.PathOf(name);
        if (mkfifo(path.c_str(), 0644) != 0 || (held && open(path.c_str(), O_RDWR | O_CLOEXEC) < 0))
            throw std::runtime_error("cannot put a pipe in place of " + name);
    }

    const testkit::Sandbox sandbox_;
    const std::string original_ = testkit::GenerateDriverList(10);
};

TEST_F(ListSwap, LinkSwappedInAfterTheReadIsNeverWrittenThrough) {
    const testkit::Sandbox elsewhere;
    elsewhere.Write("secret", "root's own file\n");
    const long creation = CreationOfTheTemporaryFile();
    ASSERT_GT(creation, 0);

    const testkit::RunResult result = RunTool(SwapBefore(creation, [&] {
        MoveAside("Info.plist");
        if (symlink(elsewhere.PathOf("secret").c_str(), sandbox_.PathOf("Info.plist").c_str()) != 0)
            throw std::runtime_error("cannot put a link in place of Info.plist");
    }));
    EXPECT_EQ(result.out, cChanged);
    EXPECT_EQ(result.status, 99) << result.err;
    EXPECT_EQ(elsewhere.Read("secret"), "root's own file\n");
    EXPECT_EQ(elsewhere.Names(), std::vector<std::string>{"secret"});
    EXPECT_EQ(sandbox_.Names(),
              (std::vector<std::string>{"Harlowmere.cfg", "Info.plist", "Info.plist.swapped"}));
    EXPECT_EQ(sandbox_.Read("Info.plist.swapped"), original_);
}

// The name is looked at before it is opened; a pipe put in its place between the two is
// opened without waiting for a writer and refused.
TEST_F(ListSwap, PipeSwappedInBeforeTheOpenIsRefusedWithoutHanging) {
    const long opening = OpeningOf("Info.plist");
    ASSERT_GT(opening, 0);

    const testkit::RunResult result =
        RunTool(SwapBefore(opening, [&] { SwapForAPipe("Info.plist", false); }));
    EXPECT_EQ(result.out, "Error: Not a regular file: Info.plist\n");
    EXPECT_EQ(result.status, 99) << result.err;
}

// The configuration is looked at and read through one opening: a pipe held open by a writer
// that never writes, swapped in right before that opening, is refused, and swapped in right
// after it, is never read: the run reads the file it opened.
TEST_F(ListSwap, ConfigurationSwappedForAHeldPipeNeverHoldsTheRun) {
    const long opening = OpeningOf("Harlowmere.cfg");
    ASSERT_GT(opening, 0);
    const struct {
        const char* when;
        long before;
        std::string out;
        int status;
    } rows[] = {
        {"before its opening", opening, "Error: Not a regular file: Harlowmere.cfg\n", 99},
        {"after its opening", opening + 1, "", 0},
    };
    for (const auto& row : rows) {
        Restore();
        const testkit::RunResult result =
            RunTool(SwapBefore(row.before, [&] { SwapForAPipe("Harlowmere.cfg", true); }));
        EXPECT_EQ(result.out, row.out) << row.when;
        EXPECT_EQ(result.status, row.status) << row.when << ": " << result.err;
        EXPECT_EQ(Count(sandbox_.Read("Info.plist"), "<string>Concurrent Reader 1</string>"),
                  row.status == 0 ? 1u : 0u)
            << row.when;
    }
}

TEST_F(ListSwap, InPlaceEditDuringTheUpdateIsKeptAndRefused) {
    const long creation = CreationOfTheTemporaryFile();
    ASSERT_GT(creation, 0);

    const testkit::RunResult result = RunTool(SwapBefore(creation, [&] {
        const yel::FileDescriptor list(open(sandbox_.PathOf("Info.plist").c_str(), O_WRONLY | O_CLOEXEC));
        if (!list.IsOpen() || pwrite(list.Get(), "EDITED", 6, 0) != 6)
            throw std::runtime_error("cannot edit Info.plist");
    }));
    EXPECT_EQ(result.out, cChanged);
    EXPECT_EQ(result.status, 99) << result.err;
    EXPECT_EQ(sandbox_.Read("Info.plist"), "EDITED" + original_.substr(6));
    EXPECT_EQ(sandbox_.Names(), (std::vector<std::string>{"Harlowmere.cfg", "Info.plist"}));
}

}  // namespace
}  // namespace robustness
