// The one way the tests start a process: a program or a function in a forked child, with
// what the child may change about itself (output, directory, environment, limits, user,
// alarm, ignored signals), and how it ended.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace testkit {

/// True when the tests, and so the tool, are built with the address sanitizer, whose runtime
/// brings an allocator and a leak check of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool cAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool cAddressSanitized = true;
#else
constexpr bool cAddressSanitized = false;
#endif
#else
constexpr bool cAddressSanitized = false;
#endif

/// The status a child ends with when it could not be set up as its options ask, as a
/// shell's is when a command cannot be started.
constexpr int cSetupFailed = 126;

/// A user and group that no account has, for runs that must not be root.
struct DroppedUser {
    uid_t uid;
    gid_t gid;
    /// Supplementary groups of the run, e.g. the group of a file it may write.
    std::vector<gid_t> groups;
};

/// The first user and group ids from `first` on that name no account and no group.
DroppedUser UnusedUser(uid_t first = 42000);

/// On Linux, for a test program run as root: a folder of the program that every child it
/// starts sees in place of /run, in a mount namespace of the child's own. Root's runs of the
/// tool make and lock their lock directory, /run/harlowmere, there, as on a freshly started
/// machine, and share it with the program's other runs alone, never with the machine's or
/// another test program's. Empty without root, on other systems, and where the system refuses
/// a namespace: the children then see the machine's /run.
const std::string& PrivateRunFolder();

/// What a child may change about the process it starts in. By default it changes nothing:
/// it keeps the tests' directory, environment, limits, user, output and signal dispositions
/// (and sees PrivateRunFolder, when there is one, as /run).
struct RunOptions {
    /// When not empty, the child works in this directory.
    std::string directory;
    /// When not empty, standard output goes to this file, made anew.
    std::string outputPath;
    /// When not empty, standard error goes to this file, made anew; else it stays the tests'.
    std::string errorPath;
    /// Standard output is a pipe whose reader is gone; a file of outputPath stays empty.
    bool closedStandardOutput = false;
    /// Variables added to the environment; LD_PRELOAD is not among them but comes from
    /// `preloaded`.
    std::map<std::string, std::string> environment;
    /// Shims preloaded into a program run by StartProgram, the Linux way: each from a copy that
    /// every user can reach, each announcing itself when it is loaded. WaitFor throws when one
    /// did not, so that a run never passes without what its shims inject.
    std::vector<std::string> preloaded;
    /// When not 0, no file written by the child may grow beyond this many bytes, as on a full disk.
    std::size_t fileSizeLimit = 0;
    /// When set, the child gives up root and runs as this user, who may not reach the build
    /// folder: a built program run so is started from its ReachableCopy.
    const DroppedUser* user = nullptr;
    /// When not 0, a child still going after this many seconds is ended by SIGALRM.
    unsigned alarmSeconds = 0;
    /// Signals ignored from the start of the child, as a shell's nohup does; only for a case
    /// about exactly that.
    std::vector<int> ignoredSignals;
};

/// Forks a child that sets itself up as `options` say and ends with the status `work`
/// returns (or, for a program, with the program's). Throws std::runtime_error when there
/// is no child.
pid_t StartChild(const std::function<int()>& work, const RunOptions& options = RunOptions());

/// The variable that names the file a preloaded shim appends its own path to, one line,
/// when it is loaded.
constexpr const char* cShimAnnouncementVariable = "TESTKIT_SHIM_LOADED";

/// Starts `program` with `arguments` in a child set up as `options` say. Throws
/// std::invalid_argument for an LD_PRELOAD in the environment of `options`.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                   const RunOptions& options = RunOptions());

/// Waits for a child of StartChild or StartProgram: its exit status, or minus the signal
/// that ended it. A child that cannot be waited for is a fault of the test, not a status, so
/// it throws std::runtime_error, as does a run of StartProgram that a shim it preloaded did
/// not announce itself in.
int WaitFor(pid_t child);

/// Runs `work` in a child set up as `options` say, and gives WaitFor's status.
inline int RunInChild(const std::function<int()>& work, const RunOptions& options = RunOptions()) {
    return WaitFor(StartChild(work, options));
}

/// Sleeps for `span`, for runs that are to be disturbed at a chosen moment.
void SleepFor(std::chrono::nanoseconds span);

}  // namespace testkit
