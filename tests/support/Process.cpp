#include "tests/support/Process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#include <sys/mount.h>
#endif

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>

#include "tests/support/Files.h"
#include "tests/support/ReachableCopy.h"

namespace testkit {

namespace {

/// What a run's shims must have written to their announcement file once they were loaded.
struct ExpectedAnnouncement {
    std::string path;
    std::vector<std::string> shims;
};

/// The announcements still to be checked, by the process id of the run.
std::map<pid_t, ExpectedAnnouncement>& PendingAnnouncements() {
    static std::map<pid_t, ExpectedAnnouncement> pending;
    return pending;
}

/// Sets up `options` to preload copies of its shims, and an empty file for them to announce
/// themselves in that the run's user may write; gives what the shims will announce.
ExpectedAnnouncement PreloadShims(RunOptions& options) {
    static unsigned runs = 0;
    ExpectedAnnouncement expected{ReachableCopyFolder() + "/loaded-" + std::to_string(++runs), {}};
    std::string list;
    for (const std::string& shim : options.preloaded) {
        expected.shims.push_back(ReachableCopy(shim));
        list += (list.empty() ? "" : ":") + expected.shims.back();
    }
    WriteFile(expected.path, "");
    if (options.user != nullptr && chown(expected.path.c_str(), options.user->uid, options.user->gid) != 0) {
        throw std::runtime_error("cannot give " + expected.path + " to the run's user");
    }
    options.environment["LD_PRELOAD"] = list;
    options.environment[cShimAnnouncementVariable] = expected.path;
    // A sanitized program whose runtime is a shared library insists on being first in the
    // list of libraries; the shims only pass calls on, so the order does not matter to them.
    if (options.environment.count("ASAN_OPTIONS") == 0) {
        const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
        options.environment["ASAN_OPTIONS"] =
            std::string(sanitizerOptions ? sanitizerOptions : "") + ":verify_asan_link_order=0";
    }
    return expected;
}

/// Throws when a shim of the run did not announce itself; removes the announcement file.
void CheckAnnouncement(const ExpectedAnnouncement& expected) {
    std::istringstream lines(ReadFile(expected.path));
    unlink(expected.path.c_str());
    std::vector<std::string> announced;
    for (std::string line; std::getline(lines, line);) announced.push_back(line);
    for (const std::string& shim : expected.shims) {
        if (std::find(announced.begin(), announced.end(), shim) == announced.end()) {
            throw std::runtime_error("the preloaded shim " + shim + " was not loaded into the run");
        }
    }
}

/// Puts `folder` in place of /run for this process and the processes it starts, in a mount
/// namespace of their own that nothing outside sees; false when the system refuses.
bool SeeAsRun(const std::string& folder) {
#if defined(__linux__)
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount(folder.c_str(), "/run", nullptr, MS_BIND, nullptr) == 0;
#else
    static_cast<void>(folder);
    return false;
#endif
}

/// Points descriptor `target` at a new file at `path`; an empty path leaves it as it is.
bool Redirect(const std::string& path, int target) {
    if (path.empty()) {
        return true;
    }
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return file >= 0 && dup2(file, target) >= 0;
}

/// Sets up the child as `options` say, with `runFolder` (when not empty) as its /run; false
/// when it cannot.
bool SetUpChild(const RunOptions& options, const sigset_t& previousMask, const std::string& runFolder) {
    if (!runFolder.empty() && !SeeAsRun(runFolder)) {
        return false;
    }
    if (!Redirect(options.outputPath, 1) || !Redirect(options.errorPath, 2)) {
        return false;
    }
    if (options.closedStandardOutput) {
        int ends[2];
        if (pipe(ends) != 0 || close(ends[0]) != 0 || dup2(ends[1], 1) < 0) {
            return false;
        }
    }
    if (!options.directory.empty() && chdir(options.directory.c_str()) != 0) {
        return false;
    }
    for (const auto& variable : options.environment) {
        if (setenv(variable.first.c_str(), variable.second.c_str(), 1) != 0) {
            return false;
        }
    }
    if (options.fileSizeLimit > 0) {
        const rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return false;
        }
    }
    for (const int signal : options.ignoredSignals) {
        if (std::signal(signal, SIG_IGN) == SIG_ERR) {
            return false;
        }
    }
    sigprocmask(SIG_SETMASK, &previousMask, nullptr);
    if (options.user != nullptr &&
        (setgroups(options.user->groups.size(), options.user->groups.data()) != 0 ||
         setgid(options.user->gid) != 0 || setuid(options.user->uid) != 0)) {
        return false;
    }
    alarm(options.alarmSeconds);
    return true;
}

}  // namespace

const std::string& PrivateRunFolder() {
    static const std::string folder = [] {
        if (geteuid() != 0) {
            return std::string();
        }
        const std::string path = ReachableCopyFolder() + "/run";
        if (mkdir(path.c_str(), 0755) != 0) {
            throw std::runtime_error("cannot make " + path);
        }
        // A child that tries tells whether this system gives a process a namespace of its own.
        const pid_t probe = fork();
        if (probe == 0) {
            _exit(SeeAsRun(path) ? 0 : 1);
        }
        int status = 0;
        while (probe > 0 && waitpid(probe, &status, 0) < 0 && errno == EINTR) {
        }
        return probe > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? path : std::string();
    }();
    return folder;
}

DroppedUser UnusedUser(uid_t first) {
    DroppedUser user{first, static_cast<gid_t>(first), {}};
    while (getpwuid(user.uid) != nullptr) ++user.uid;
    while (getgrgid(user.gid) != nullptr) ++user.gid;
    return user;
}

pid_t StartChild(const std::function<int()>& work, const RunOptions& options) {
    // Signals to be ignored are held back from fork until the child ignores them, so that
    // one sent right after the start never meets the default action.
    sigset_t held, previous;
    sigemptyset(&held);
    for (const int signal : options.ignoredSignals) {
        sigaddset(&held, signal);
    }
    // Made before the fork, so that every child of the program shares the one folder.
    const std::string& runFolder = PrivateRunFolder();
    sigprocmask(SIG_BLOCK, &held, &previous);
    const pid_t child = fork();
    if (child == 0) {
        // The child never returns into the caller's code, not even by an exception.
        int status = cSetupFailed;
        try {
            if (SetUpChild(options, previous, runFolder)) status = work();
        } catch (...) {
        }
        _exit(status);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    return child;
}

pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const RunOptions& options) {
    if (options.environment.count("LD_PRELOAD") != 0) {
        throw std::invalid_argument("shims are preloaded through RunOptions::preloaded, which checks them");
    }
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const auto run = [&argv] {
        execv(argv[0], argv.data());
        return 127;
    };
    if (options.preloaded.empty()) {
        return StartChild(run, options);
    }
    RunOptions preloading = options;
    const ExpectedAnnouncement expected = PreloadShims(preloading);
    const pid_t child = StartChild(run, preloading);
    PendingAnnouncements()[child] = expected;
    return child;
}

int WaitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("lost the child process " + std::to_string(child));
        }
    }
    const auto pending = PendingAnnouncements().find(child);
    if (pending != PendingAnnouncements().end()) {
        const ExpectedAnnouncement expected = pending->second;
        PendingAnnouncements().erase(pending);
        CheckAnnouncement(expected);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void SleepFor(std::chrono::nanoseconds span) {
    const timespec request = {static_cast<time_t>(span.count() / 1000000000),
                              static_cast<long>(span.count() % 1000000000)};
    nanosleep(&request, nullptr);
}

}  // namespace testkit
