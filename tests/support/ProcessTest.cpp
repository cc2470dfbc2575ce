#include "tests/support/Process.h"

#include <signal.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <string>

#include "tests/support/Sandbox.h"

namespace {

/// Bit `signal` tells whether the calling process ignores it, bit 64 + `signal` whether it
/// blocks it; the signals of one word, 1 to 63, are enough to tell.
std::string SignalState() {
    sigset_t blocked;
    sigprocmask(SIG_SETMASK, nullptr, &blocked);
    std::string state(128, '-');
    for (int signal = 1; signal < 64 && signal < NSIG; ++signal) {
        struct sigaction action;
        if (sigaction(signal, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) state[signal] = 'i';
        if (sigismember(&blocked, signal) == 1) state[64 + signal] = 'b';
    }
    return state;
}

// The tool must meet the dispositions it would meet in use: a child starts with the tests'
// own, and ignores more only where a case asks for it, without the tests' changing.
TEST(Process, ChildKeepsTheSignalStateUnlessAskedToIgnore) {
    const std::string before = SignalState();
    const auto same = [&before] { return SignalState() == before ? 0 : 1; };
    EXPECT_EQ(testkit::RunInChild(same), 0);

    testkit::RunOptions options;
    options.ignoredSignals = {SIGHUP};
    std::string expected = before;
    expected[SIGHUP] = 'i';
    EXPECT_EQ(testkit::RunInChild([&expected] { return SignalState() == expected ? 0 : 1; }, options), 0);
    EXPECT_EQ(SignalState(), before);
}

// A child that cannot be waited for is a fault of the test; it never reads as a status.
TEST(Process, ChildThatIsGoneThrows) {
    const pid_t child = testkit::StartChild([] { return 0; });
    EXPECT_EQ(testkit::WaitFor(child), 0);
    EXPECT_THROW(testkit::WaitFor(child), std::runtime_error);
}

// A child that cannot be set up as asked never runs its work, so a case never passes without
// the conditions it asked for.
TEST(Process, ChildThatCannotBeSetUpEndsWithSetupFailed) {
    testkit::RunOptions missingDirectory, unignorableSignal;
    missingDirectory.directory = "/nonexistent/harlowmere";
    unignorableSignal.ignoredSignals = {SIGKILL};
    for (const testkit::RunOptions& options : {missingDirectory, unignorableSignal}) {
        EXPECT_EQ(testkit::RunInChild([] { return 0; }, options), testkit::cSetupFailed);
    }
}

TEST(Process, SandboxRunTellsOutputErrorAndHowTheRunEnded) {
    const testkit::Sandbox sandbox;
    sandbox.Write("in", "x");
    const struct {
        const char* script;
        testkit::RunOptions options;
        testkit::RunResult expected;
    } cases[] = {
        {"cat in; echo err >&2; exit 3", {}, {"x", "err\n", 3}},
        {"kill -TERM $$", {}, {"", "", -SIGTERM}},
        {"exec sleep 10",
         [] {
             testkit::RunOptions alarmed;
             alarmed.alarmSeconds = 1;
             return alarmed;
         }(),
         {"", "", -SIGALRM}},
    };
    for (const auto& row : cases) {
        const testkit::RunResult result = sandbox.Run("/bin/sh", {"-c", row.script}, row.options);
        EXPECT_EQ(result.out, row.expected.out) << row.script;
        EXPECT_EQ(result.err, row.expected.err) << row.script;
        EXPECT_EQ(result.status, row.expected.status) << row.script;
    }
}

}  // namespace
