// The seam's faulty implementation does what a test asks at exactly the call it names, and
// counts every call.
#include "tests/support/FaultySystem.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>

#include "tests/support/Files.h"
#include "tests/support/TempDirTest.h"
#include "yel/file/System.h"

namespace testkit {
namespace {

using yel::ECall;

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class FaultySystemTest : public TempDirTest {
protected:
    // One status of the folder through the layer's system: 0, or the error.
    int LookAtRoot() const {
        struct stat status;
        return yel::CurrentSystem().LookAt(AT_FDCWD, Root().c_str(), status, 0) == 0 ? 0 : errno;
    }
    int OpenNew(const std::string& name) const {
        return yel::CurrentSystem().Open(AT_FDCWD, PathOf(name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC,
                                         0600);
    }
};

TEST_F(FaultySystemTest, CountsEveryCallByKindWhileInstalled) {
    {
        const FaultySystem seam;
        EXPECT_EQ(&yel::CurrentSystem(), &seam);
        EXPECT_EQ(LookAtRoot(), 0);
        EXPECT_EQ(LookAtRoot(), 0);
        yel::CurrentSystem().Close(OpenNew("file"));
        EXPECT_EQ(seam.Calls(ECall::LookAt), 2);
        EXPECT_EQ(seam.Calls(ECall::Open), 1);
        EXPECT_EQ(seam.Calls(ECall::Close), 1);
        EXPECT_EQ(seam.Calls(ECall::Rename), 0);
        EXPECT_EQ(seam.Calls(), 4);
    }
    EXPECT_EQ(&yel::CurrentSystem(), &yel::PlatformSystem());
}

// The nth of a kind, or of all calls, fails with the error chosen; the others go through.
TEST_F(FaultySystemTest, FailsTheChosenCallOnly) {
    FaultySystem seam;
    seam.Fail(NthCall(ECall::LookAt, 2), EIO);
    EXPECT_EQ(LookAtRoot(), 0);
    EXPECT_FALSE(seam.Fired());
    EXPECT_EQ(LookAtRoot(), EIO);
    EXPECT_TRUE(seam.Fired());
    EXPECT_EQ(LookAtRoot(), 0);

    seam.Reset();
    seam.Fail(NthCallOfAll(2), ENOSPC);
    EXPECT_EQ(LookAtRoot(), 0);
    EXPECT_EQ(OpenNew("refused"), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_FALSE(Exists(PathOf("refused")));
    EXPECT_TRUE(seam.Fired());
}

// An action runs before its call, uncounted and undisturbed, and the call sees what it did.
TEST_F(FaultySystemTest, RunsTheActionBeforeTheCall) {
    FaultySystem seam;
    seam.Run(NthCall(ECall::Open, 1), [this] {
        Write("planted", "by the test");
        // The layer's calls made by the action itself are not the run's.
        EXPECT_EQ(LookAtRoot(), 0);
    });
    seam.Fail(NthCall(ECall::LookAt, 1), EIO);
    const int fd = yel::CurrentSystem().Open(AT_FDCWD, PathOf("planted").c_str(), O_RDONLY | O_CLOEXEC, 0);
    EXPECT_GE(fd, 0);
    yel::CurrentSystem().Close(fd);
    EXPECT_EQ(seam.Calls(ECall::LookAt), 0);
    EXPECT_FALSE(seam.Fired());
    EXPECT_EQ(LookAtRoot(), EIO);
    EXPECT_TRUE(seam.Fired());
}

TEST_F(FaultySystemTest, ShortensTheChosenWrite) {
    FaultySystem seam;
    seam.Shorten(NthCall(ECall::Write, 1));
    const int fd = OpenNew("short");
    const char text[] = "0123456789";
    const iovec pieces[] = {{const_cast<char*>(text), 6}, {const_cast<char*>(text + 6), 4}};
    EXPECT_EQ(yel::CurrentSystem().Write(fd, pieces, 2), 3);
    EXPECT_EQ(yel::CurrentSystem().Write(fd, pieces, 2), 10);
    yel::CurrentSystem().Close(fd);
    EXPECT_EQ(ReadFile(PathOf("short")), "0120123456789");
}

// How a child that meets its event at its first open ends.
int StatusOfChild(const std::function<void(FaultySystem&)>& arm, const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        FaultySystem seam;
        arm(seam);
        const int fd =
            yel::CurrentSystem().Open(AT_FDCWD, path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        _exit(fd >= 0 ? 0 : errno == EINTR ? 1 : 2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

// A kill or a signal lands at the chosen call: before it, or in its place.
TEST_F(FaultySystemTest, StopsTheProcessOrRaisesTheSignalAtTheChosenCall) {
    int status =
        StatusOfChild([](FaultySystem& seam) { seam.Kill(NthCall(ECall::Open, 1)); }, PathOf("killed"));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_FALSE(Exists(PathOf("killed")));

    status = StatusOfChild([](FaultySystem& seam) { seam.Raise(NthCallOfAll(1), SIGTERM); }, PathOf("ended"));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_FALSE(Exists(PathOf("ended")));

    // With the signal blocked, the call goes on, or is interrupted in its place.
    const auto blocked = [](ERaise how) {
        return [how](FaultySystem& seam) {
            sigset_t hangup;
            sigemptyset(&hangup);
            sigaddset(&hangup, SIGHUP);
            sigprocmask(SIG_BLOCK, &hangup, nullptr);
            seam.Raise(NthCall(ECall::Open, 1), SIGHUP, how);
        };
    };
    status = StatusOfChild(blocked(ERaise::BeforeTheCall), PathOf("made"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(Exists(PathOf("made")));
    status = StatusOfChild(blocked(ERaise::InsteadOfTheCall), PathOf("interrupted"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_FALSE(Exists(PathOf("interrupted")));
}

}  // namespace
}  // namespace testkit
