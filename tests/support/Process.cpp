#include "tests/support/Process.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <stdexcept>

namespace testkit {

namespace {

/// Points descriptor `target` at a new file at `path`; an empty path leaves it as it is.
bool Redirect(const std::string& path, int target) {
    if (path.empty()) {
        return true;
    }
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    return file >= 0 && dup2(file, target) >= 0;
}

/// Sets up the child as `options` say; false when it cannot.
bool SetUpChild(const RunOptions& options, const sigset_t& previousMask) {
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
    sigprocmask(SIG_BLOCK, &held, &previous);
    const pid_t child = fork();
    if (child == 0) {
        // The child never returns into the caller's code, not even by an exception.
        int status = cSetupFailed;
        try {
            if (SetUpChild(options, previous)) status = work();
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
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    return StartChild(
        [&argv] {
            execv(argv[0], argv.data());
            return 127;
        },
        options);
}

int WaitFor(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("lost the child process " + std::to_string(child));
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void SleepFor(std::chrono::nanoseconds span) {
    const timespec request = {static_cast<time_t>(span.count() / 1000000000),
                              static_cast<long>(span.count() % 1000000000)};
    nanosleep(&request, nullptr);
}

}  // namespace testkit
