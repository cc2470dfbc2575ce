// Kills and termination signals at every call of an update and of the configuration writer,
// chosen by the call's number, never by a moment: a first run counts the calls that go
// through the file layer's seam, then one forked child for each of them stops at that call,
// by SIGKILL, or by SIGTERM, SIGINT or SIGHUP with the handlers that the tool and the library
// install. After every one the file holds exactly its old bytes or exactly its new ones, a
// signal leaves no temporary file, and the next run removes the one a kill left. The runs go
// through the entry points that the tool and the library's users call, in the test's
// process, with root's lock files in a folder of the test's own; each child ends with _exit,
// so no cleanup of the test runs twice.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "app/Commands.h"
#include "app/Signals.h"
#include "tests/support/DriverList.h"
#include "tests/support/FaultySystem.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Process.h"
#include "tests/support/Sandbox.h"
#include "tests/support/ScopedTempDir.h"
#include "tests/support/TestUpdateSettings.h"
#include "yel/FileConfig.h"
#include "yel/file/FileReplace.h"
#include "yel/file/System.h"
#include "yel/file/TemporaryFile.h"
#include "yel/file/TerminationSignals.h"

namespace robustness {
namespace {

using testkit::FaultySystem;
using testkit::NthCallOfAll;
using yel::ECall;

/// What a child is to meet at its calls; empty for an undisturbed run.
using Arm = std::function<void(FaultySystem&)>;

/// The exit status of a child whose run ended before an event armed for it happened.
const int cEventMissed = 3;

/// How a scenario's runs write, and as whom.
struct Scenario {
    const char* name;
    /// The tool's update of the driver's list; otherwise FileConfig's write-back.
    bool update;
    /// Run as root; otherwise as an ordinary user (a user of no account when the tests run as
    /// root).
    bool asRoot;
    /// The file has a second name, so that an ordinary user's run rewrites it in place.
    bool secondName;
};

/// What a child reports of an undisturbed run: the calls it made, and how many were writes.
struct CallCount {
    long all;
    long writes;
};

const char cList[] = "Info.plist";
const char cConfig[] = "Harlowmere.cfg";
const char cSecondName[] = "second-name";

// The readers of a list whose new content takes more than one write, so that kills and
// signals land between two writes too.
const std::size_t cSeveralWrites = 15000;
// The readers of a list whose new content takes one write. A rewrite in place holds the
// signals off while it writes, but a kill between two of its writes can leave a mixture, as
// the manual page says: it is killed on a list of up to a mebibyte, written in one call.
const std::size_t cOneWrite = 1000;

/// The files of one scenario in a sandbox, with the bytes that the written file holds before
/// and after one undisturbed run, and runs of its writer in forked children. An update's list
/// holds `readers` readers.
class ScenarioRuns {
public:
    ScenarioRuns(const Scenario& scenario, std::size_t readers)
        : scenario_(scenario), written_(scenario.update ? cList : cConfig) {
        const std::string name =
            scenario.update ? "Harlowmere Interrupted Reader" : "Harlowmere Written Reader";
        sandbox_.Write(cConfig, testkit::ReaderConfig(sandbox_.PathOf(cList), name));
        if (scenario.update) {
            sandbox_.Write(cList, testkit::GenerateDriverList(readers));
            config_.emplace(sandbox_.PathOf(cConfig), false);
        }
        if (scenario.secondName) {
            const std::string first = sandbox_.PathOf(written_), second = sandbox_.PathOf(cSecondName);
            if (link(first.c_str(), second.c_str()) != 0) {
                throw std::runtime_error("cannot give " + first + " a second name");
            }
        }
        old_ = sandbox_.Read(written_);
        names_ = sandbox_.Names();
        if (!scenario.asRoot && geteuid() == 0) {
            sandbox_.GiveTo(user_);
            runAs_ = &user_;
        }
    }

    /// Runs the writer undisturbed, twice from the old bytes, and gives the calls of the run
    /// that made fewer (root's first update makes its lock folder and lock files, and so makes
    /// more); the file then holds its new bytes.
    CallCount Count() {
        std::optional<CallCount> fewest;
        for (int run = 0; run < 2; ++run) {
            Restore();
            CallCount count{};
            EXPECT_EQ(Run({}, &count), 0) << "an undisturbed run of " << scenario_.name << " failed";
            if (!fewest || count.all < fewest->all) fewest = count;
        }
        new_ = sandbox_.Read(written_);
        EXPECT_NE(new_, old_);
        return *fewest;
    }

    /// Runs the writer in a forked child that installs the signal handlers, then the seam
    /// armed by `arm`; gives how the child ended (its exit status, or minus the signal that
    /// ended it). A run to the end reports its calls to `count`.
    int Run(const Arm& arm, CallCount* count = nullptr, testkit::RunOptions options = {}) {
        if (runAs_ != nullptr) options.user = runAs_;
        int report[2];
        if (pipe(report) != 0) throw std::runtime_error("no pipe for the count of calls");
        const pid_t child = testkit::StartChild(
            [&] {
                close(report[0]);
                const int status = scenario_.update ? Update(arm, report[1]) : WriteBack(arm, report[1]);
                close(report[1]);
                return status;
            },
            options);
        close(report[1]);
        const int status = testkit::WaitFor(child);
        CallCount reported{};
        const bool complete = read(report[0], &reported, sizeof reported) == sizeof reported;
        close(report[0]);
        if (count != nullptr) {
            EXPECT_TRUE(complete) << "the child reported no count of its calls";
            *count = reported;
        }
        return status;
    }

    /// Gives the written file its old bytes again.
    void Restore() const { testkit::WriteFile(sandbox_.PathOf(written_), old_); }
    std::string Now() const { return sandbox_.Read(written_); }
    /// The second name's bytes, which a rewrite in place keeps the same as the first's.
    std::string SecondName() const { return sandbox_.Read(cSecondName); }
    const std::string& Old() const { return old_; }
    const std::string& New() const { return new_; }
    /// The names of the sandbox before any run.
    const std::vector<std::string>& Names() const { return names_; }
    /// The names of the sandbox now, less the temporary files of the written file, which are
    /// counted into `temporary`.
    std::vector<std::string> NamesBut(std::size_t& temporary) const {
        std::vector<std::string> kept;
        temporary = 0;
        for (const std::string& name : sandbox_.Names()) {
            pid_t maker = 0;
            if (yel::ParseTemporaryName(name, written_, maker)) {
                ++temporary;
            } else {
                kept.push_back(name);
            }
        }
        return kept;
    }

private:
    // The tool's update, as main runs it: its signal handlers first, then DoUpdate, as the
    // child's user, with root's lock files in the test's folder.
    int Update(const Arm& arm, int report) {
        harlowmere::InstallSignalHandlers();
        const harlowmere::UpdateSettings settings = testkit::TestUpdateSettings(locks_.PathOf("locks"));
        FaultySystem seam;
        if (arm) arm(seam);
        const harlowmere::WarningSink quiet = [](const std::string&) {};
        DoUpdate(*config_, quiet, quiet, settings);
        return Ended(seam, arm, report);
    }

    // The configuration writer, as a program that uses the library runs it: the library's
    // handler first, then a change to the configuration that its destruction writes back.
    int WriteBack(const Arm& arm, int report) {
        yel::RemoveTemporaryFilesOnTermination();
        std::optional<yel::FileConfig> config(std::in_place, sandbox_.PathOf(cConfig), false);
        config->Put("Comment", "written back by the configuration writer");
        FaultySystem seam;
        if (arm) arm(seam);
        config.reset();
        return Ended(seam, arm, report);
    }

    static int Ended(const FaultySystem& seam, const Arm& arm, int report) {
        const CallCount count{seam.Calls(), seam.Calls(ECall::Write)};
        if (write(report, &count, sizeof count) != sizeof count) return testkit::cSetupFailed;
        return !arm || seam.Fired() ? 0 : cEventMissed;
    }

    const Scenario scenario_;
    const std::string written_;
    const testkit::Sandbox sandbox_;
    const testkit::ScopedTempDir locks_;
    const testkit::DroppedUser user_ = testkit::UnusedUser();
    const testkit::DroppedUser* runAs_ = nullptr;
    std::optional<yel::FileConfig> config_;
    std::string old_;
    std::string new_;
    std::vector<std::string> names_;
};

const Scenario cScenarios[] = {
    {"UpdateByRename", true, false, false},      {"RootsUpdateByRename", true, true, false},
    {"UpdateInPlace", true, false, true},        {"WriterByRename", false, false, false},
    {"RootsWriterByRename", false, true, false}, {"WriterInPlace", false, false, true},
};

/// How a child is stopped at its call.
enum class EStop { Kill, Signal };

void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }
void PrintTo(EStop stop, std::ostream* out) {
    *out << (stop == EStop::Kill ? "SIGKILL" : "a termination signal");
}

/// The termination signal for the nth call: the three in turn, so that one of them lands at
/// every call and each at every third.
int TerminationSignalFor(long nth) {
    static const int signals[] = {SIGTERM, SIGINT, SIGHUP};
    return signals[nth % 3];
}

class Interruption : public testing::TestWithParam<std::tuple<Scenario, EStop>> {};

TEST_P(Interruption, AtEveryCallLeavesOldOrNewBytesAndNoTemporaryFile) {
    const Scenario& scenario = std::get<0>(GetParam());
    const EStop stop = std::get<1>(GetParam());
    if (scenario.asRoot && geteuid() != 0) {
        GTEST_SKIP() << "root's runs need the tests to run as root";
    }
    // Killed, a rewrite in place is given a list that it writes in one call (see cOneWrite).
    const bool oneWrite = scenario.secondName && stop == EStop::Kill;
    ScenarioRuns runs(scenario, oneWrite ? cOneWrite : cSeveralWrites);
    const CallCount calls = runs.Count();
    ASSERT_FALSE(HasFailure());
    if (scenario.update) {
        ASSERT_EQ(calls.writes == 1, oneWrite) << calls.writes << " writes";
    }

    int old = 0, replaced = 0, swept = 0;
    for (long nth = 1; nth <= calls.all; ++nth) {
        runs.Restore();
        const int signal = stop == EStop::Kill ? SIGKILL : TerminationSignalFor(nth);
        const std::string where = std::string(scenario.name) + ", call " + std::to_string(nth) + " of " +
                                  std::to_string(calls.all) + ", signal " + std::to_string(signal);
        const int status = runs.Run([&](FaultySystem& seam) {
            if (stop == EStop::Kill) {
                seam.Kill(NthCallOfAll(nth));
            } else {
                seam.Raise(NthCallOfAll(nth), signal);
            }
        });
        // Held off while a step must not be cut short, a signal still ends the run afterwards.
        ASSERT_EQ(status, -signal) << where;
        const std::string now = runs.Now();
        ASSERT_TRUE(now == runs.Old() || now == runs.New())
            << where << ": " << now.size() << " bytes, neither the old " << runs.Old().size()
            << " nor the new " << runs.New().size();
        (now == runs.Old() ? old : replaced) += 1;
        if (scenario.secondName) {
            ASSERT_TRUE(runs.SecondName() == now) << where << ": the second name lost the file";
        }
        std::size_t temporary = 0;
        ASSERT_EQ(runs.NamesBut(temporary), runs.Names()) << where;
        if (temporary == 0) {
            continue;
        }
        // Only a kill leaves one, before its rename: it never stands in for the file, and the
        // next run removes it.
        ASSERT_EQ(signal, SIGKILL) << where << ": the handler left a temporary file";
        ASSERT_TRUE(now == runs.Old()) << where << ": a temporary file beside the new bytes";
        ++swept;
        ASSERT_EQ(runs.Run({}), 0) << where << ": the next run";
        ASSERT_TRUE(runs.Now() == runs.New()) << where << ": the next run";
        ASSERT_EQ(runs.NamesBut(temporary), runs.Names()) << where << ": the next run";
        ASSERT_EQ(temporary, 0u) << where << ": the next run left a temporary file";
    }
    std::printf(
        "%s: %ld calls; old bytes after %d runs, new after %d; temporary files left by kills, removed "
        "by the next run: %d\n",
        scenario.name, calls.all, old, replaced, swept);
    EXPECT_GT(old, 0);
    EXPECT_GT(replaced, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryCall, Interruption,
                         testing::Combine(testing::ValuesIn(cScenarios),
                                          testing::Values(EStop::Kill, EStop::Signal)),
                         [](const testing::TestParamInfo<std::tuple<Scenario, EStop>>& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) == EStop::Kill ? "Killed" : "Signalled");
                         });

// A run started under nohup, or by a shell for a background job, keeps ignoring them: the
// two signals raised at every call, in turn, do not stop the update.
TEST(InterruptedUpdate, SignalIgnoredAtStartStaysIgnored) {
    ScenarioRuns runs(cScenarios[0], cSeveralWrites);
    const CallCount calls = runs.Count();
    ASSERT_FALSE(HasFailure());
    runs.Restore();
    testkit::RunOptions options;
    options.ignoredSignals = {SIGINT, SIGHUP};
    const int status = runs.Run(
        [&](FaultySystem& seam) {
            for (long nth = 1; nth <= calls.all; ++nth) {
                seam.Raise(NthCallOfAll(nth), nth % 2 != 0 ? SIGINT : SIGHUP);
            }
        },
        nullptr, options);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(runs.Now() == runs.New());
    std::size_t temporary = 0;
    EXPECT_EQ(runs.NamesBut(temporary), runs.Names());
    EXPECT_EQ(temporary, 0u);
}

}  // namespace
}  // namespace robustness
