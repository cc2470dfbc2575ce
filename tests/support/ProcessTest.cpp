#include "tests/support/Process.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/ReachableCopy.h"
#include "tests/support/Sandbox.h"
#include "tests/support/ScopedTempDir.h"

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

// A build in a private folder below a path with a space still gives another user a copy to run.
TEST(ReachableCopy, IsTheBuildsBytesWhereEveryUserReachesIt) {
    const testkit::ScopedTempDir build("private build", 0700);
    const std::string program = build.PathOf("tool: one");
    testkit::WriteFile(program, "#!/bin/sh\necho reached\n");
    const std::string& copy = testkit::ReachableCopy(program);
    EXPECT_EQ(testkit::ReadFile(copy), testkit::ReadFile(program));
    EXPECT_EQ(copy.find_first_of(" :"), std::string::npos) << copy;
    EXPECT_EQ(&testkit::ReachableCopy(program), &copy);
    for (std::string path = copy; path != "/tmp"; path = path.substr(0, path.rfind('/'))) {
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0) << path;
        EXPECT_EQ(status.st_mode & 07777, 0755u) << path;
    }

    if (geteuid() != 0) GTEST_SKIP() << "needs root, to run the copy as another user";
    const testkit::Sandbox sandbox;
    const testkit::DroppedUser user = testkit::UnusedUser();
    sandbox.GiveTo(user);
    testkit::RunOptions options;
    options.user = &user;
    const testkit::RunResult result = sandbox.Run(copy, {}, options);
    EXPECT_EQ(result.out, "reached\n") << result.err;
    EXPECT_EQ(result.status, 0);
}

// A shim the loader ignored must stop the case, never let it pass without its faults.
TEST(Process, PreloadedShimsMustAnnounceThemselves) {
    const testkit::ScopedTempDir folder("shims", 0700);
    const std::string notAShim = folder.PathOf("not a shim.so");
    testkit::WriteFile(notAShim, "no shared object\n");
    const testkit::Sandbox sandbox;
    testkit::RunOptions options;
    options.preloaded = {notAShim};

    EXPECT_THROW(sandbox.Run("/bin/sh", {"-c", "exit 0"}, options), std::runtime_error);
    // The announcement a loaded shim makes, here made by the run itself.
    const std::string announce =
        std::string("echo \"$LD_PRELOAD\" >>\"$") + testkit::cShimAnnouncementVariable + "\"";
    EXPECT_EQ(sandbox.Run("/bin/sh", {"-c", announce}, options).status, 0);

    testkit::RunOptions unchecked;
    unchecked.environment = {{"LD_PRELOAD", notAShim}};
    EXPECT_THROW(sandbox.Run("/bin/sh", {"-c", "exit 0"}, unchecked), std::invalid_argument);
}

}  // namespace
