/*
 * Runs a program on files in a scratch directory and collects what it printed and how it ended.
 * Start forks, sets up the child as its options ask and execs; the caller gets the process id at
 * once and may signal the child before Finish waits for it and builds the result. Output passes
 * through two files named after the directory, so a sandbox serves one run at a time: the next
 * Start truncates them.
 */
#include "tests/robustness/ToolRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace robustness {

std::string ReadFile(const std::string& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << stream.rdbuf();
    return bytes.str();
}

void SleepFor(std::chrono::nanoseconds span) {
    // The nanosecond field must stay below one second, so a span of 2.5 s is split into 2 and
    // 500000000.
    const timespec request = {static_cast<time_t>(span.count() / 1000000000),
                              static_cast<long>(span.count() % 1000000000)};
    nanosleep(&request, nullptr);
}

// The two ids advance separately and can differ: if 42000 is taken as a user but free as a group,
// the result is 42001 (when that is free) and 42000.
DroppedUser UnusedUser(uid_t first) {
    DroppedUser user{first, static_cast<gid_t>(first), {}};
    while (getpwuid(user.uid) != nullptr) ++user.uid;
    while (getgrgid(user.gid) != nullptr) ++user.gid;
    return user;
}

Sandbox::Sandbox() {
    char pattern[] = "/tmp/harlowmere-robustness-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("cannot make a scratch directory");
    }
    directory_ = pattern;
}

Sandbox::~Sandbox() {
    for (const std::string& name : Names()) {
        unlink(PathOf(name).c_str());
    }
    unlink((directory_ + ".out").c_str());
    unlink((directory_ + ".err").c_str());
    unlink(ReportPath().c_str());
    rmdir(directory_.c_str());
}

void Sandbox::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream stream(PathOf(name), std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Flushing here brings a failed write to light; the stream's destructor would swallow it.
    if (!stream.flush()) {
        throw std::runtime_error("cannot write " + PathOf(name));
    }
}

std::string Sandbox::Read(const std::string& name) const { return ReadFile(PathOf(name)); }

void Sandbox::GiveTo(const DroppedUser& user) const {
    for (const std::string& name : Names()) {
        if (lchown(PathOf(name).c_str(), user.uid, user.gid) != 0) {
            throw std::runtime_error("cannot give away " + PathOf(name));
        }
    }
    // Creating, renaming or deleting entries needs write permission on the directory itself, not
    // just on its files.
    if (chown(directory_.c_str(), user.uid, user.gid) != 0) {
        throw std::runtime_error("cannot give away " + directory_);
    }
}

std::vector<std::string> NamesIn(const std::string& path) {
    std::vector<std::string> names;
    if (DIR* directory = opendir(path.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(directory);
    }
    // readdir promises no order; sorting lets callers compare two listings directly. A directory
    // that cannot be opened gives an empty list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> Sandbox::Names() const { return NamesIn(directory_); }

pid_t Sandbox::Start(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options) const {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // The output goes beside the directory, so that the run sees only the files it works on.
    const std::string outPath = directory_ + ".out";
    const std::string errPath = directory_ + ".err";

    // Signals to be ignored are held back from fork until the child ignores them, so that
    // one sent right after Start never meets the default action.
    sigset_t held, previous;
    sigemptyset(&held);
    for (const int signal : options.ignoredSignals) {
        sigaddset(&held, signal);
    }
    sigprocmask(SIG_BLOCK, &held, &previous);
    const pid_t child = fork();
    // Also taken when fork fails with -1, so the caller's mask is back in place before the throw.
    if (child != 0) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
    }
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        // Both files are opened before the user changes, since that user may have no right to
        // write them.
        int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (options.closedStandardOutput) {
            // Once the only read end is closed, a write to the pipe raises SIGPIPE or fails with
            // EPIPE. The output file was already truncated above and stays empty.
            int ends[2];
            if (out < 0 || pipe(ends) != 0 || close(ends[0]) != 0) {
                _exit(126);
            }
            out = ends[1];
        }
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 || chdir(directory_.c_str()) != 0) {
            _exit(126);
        }
        for (const auto& variable : options.environment) {
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        }
        if (options.fileSizeLimit > 0) {
            const rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // An ignored disposition survives execv, whereas a handler would be reset to the default.
        for (const int signal : options.ignoredSignals) {
            std::signal(signal, SIG_IGN);
        }
        // Setting SIG_IGN discarded any held signal that was pending, so unblocking delivers none
        // of them. Without this call the blocked mask would carry over into the program.
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        // The groups and the gid go first: after setuid the process has lost the privilege to
        // change them.
        if (options.user != nullptr &&
            (setgroups(options.user->groups.size(), options.user->groups.data()) != 0 ||
             setgid(options.user->gid) != 0 || setuid(options.user->uid) != 0)) {
            _exit(126);
        }
        // A pending alarm survives execv; 0 sets none.
        alarm(options.alarmSeconds);
        execv(argv[0], argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and the unflushed stdio
        // buffers copied from the parent.
        _exit(127);
    }
    return child;
}

RunResult Sandbox::Finish(pid_t child) const {
    int status = 0;
    // A signal handled in this process can interrupt the wait, which is then simply repeated.
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("lost the tool's process");
        }
    }
    RunResult result;
    result.out = ReadFile(directory_ + ".out");
    result.err = ReadFile(directory_ + ".err");
    // Exit status 99 stays 99, while an end by SIGTERM becomes -15.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    return result;
}

std::string GenerateDriverList(std::size_t readers) {
    std::string list =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
        "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
        "<plist version=\"1.0\">\n<dict>\n"
        "\t<key>CFBundleExecutable</key>\n\t<string>libccid.dylib</string>\n";
    const char* const arrays[] = {"ifdVendorID", "ifdProductID", "ifdFriendlyName"};
    char entry[96];
    for (int array = 0; array < 3; ++array) {
        list += "\n\t<key>";
        list += arrays[array];
        list += "</key>\n\t<array>\n";
        for (std::size_t reader = 0; reader < readers; ++reader) {
            if (array == 0) {
                // Values start at 0x1000 and wrap after 0xE000 readers, so the largest is 0xEFFF
                // and four digits always suffice.
                std::snprintf(entry, sizeof entry, "\t\t<string>0x%04zX</string>\n",
                              0x1000 + reader % 0xE000);
            } else if (array == 1) {
                std::snprintf(entry, sizeof entry, "\t\t<string>0x%04zX</string>\n", reader % 0x10000);
            } else {
                std::snprintf(entry, sizeof entry, "\t\t<string>Maker %zu &amp; Sons Reader</string>\n",
                              reader);
            }
            list += entry;
        }
        list += "\t</array>\n";
    }
    list += "\n\t<key>ifdEmptyArray</key>\n\t<array>\n\t</array>\n";
    list += "\n\t<key>Copyright</key>\n\t<string>Example</string>\n</dict>\n</plist>\n";
    return list;
}

}  // namespace robustness
