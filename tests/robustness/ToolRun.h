// Running the built tool on files of a scratch directory, for the robustness tests: the
// sandbox, one run with its output and exit status, and the driver lists they work on.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace robustness {

/// True when the tests, and so the tool, are built with the address sanitizer, whose runtime
/// brings an allocator and a leak check of its own.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitized = true;
#else
constexpr bool kAddressSanitized = false;
#endif
#else
constexpr bool kAddressSanitized = false;
#endif

/// How one run of a program ended.
struct RunResult {
    std::string out;
    std::string err;
    /// The exit status, or minus the signal that ended the run.
    int status;
};

/// A user and group that no account has, for runs that must not be root.
struct DroppedUser {
    uid_t uid;
    gid_t gid;
    /// Supplementary groups of the run, e.g. the group of a file it may write.
    std::vector<gid_t> groups;
};

/// The first user and group ids from `first` on that name no account and no group.
DroppedUser UnusedUser(uid_t first = 42000);

/// What a run may change about the process it starts in.
struct RunOptions {
    /// Variables added to the environment, LD_PRELOAD for the fault shim among them.
    std::map<std::string, std::string> environment;
    /// When not 0, no file written by the run may grow beyond this many bytes, as on a full disk.
    std::size_t fileSizeLimit = 0;
    /// When set, the run gives up root and runs as this user.
    const DroppedUser* user = nullptr;
    /// When not 0, a run still going after this many seconds is ended by SIGALRM.
    unsigned alarmSeconds = 0;
    /// Signals ignored at the start of the run, as a shell's nohup does.
    std::vector<int> ignoredSignals;
    /// Standard output is a pipe whose reader is gone; out stays empty.
    bool closedStandardOutput = false;
};

/// A fresh directory, removed with everything in it when the sandbox goes.
class Sandbox {
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox&) = delete;
    Sandbox& operator=(const Sandbox&) = delete;

    const std::string& Directory() const { return directory_; }
    std::string PathOf(const std::string& name) const { return directory_ + "/" + name; }
    /// A file beside the directory, out of sight of the runs, for what a run reports.
    std::string ReportPath() const { return directory_ + ".report"; }
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    /// The names in the directory, sorted, "." and ".." left out.
    std::vector<std::string> Names() const;
    /// Hands the directory and everything in it to `user`.
    void GiveTo(const DroppedUser& user) const;

    /// Starts `program` with `arguments` in the directory, its standard output and standard
    /// error captured, and returns its process id.
    pid_t Start(const std::string& program, const std::vector<std::string>& arguments,
                const RunOptions& options = RunOptions()) const;
    /// Waits for a run that Start began.
    RunResult Finish(pid_t child) const;
    RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
                  const RunOptions& options = RunOptions()) const {
        return Finish(Start(program, arguments, options));
    }

private:
    std::string directory_;
};

/// A driver list in the driver's layout with `readers` entries in each of the arrays
/// ifdVendorID, ifdProductID and ifdFriendlyName, followed by the empty array ifdEmptyArray.
std::string GenerateDriverList(std::size_t readers);

/// Sleeps for `span`, for runs that are to be disturbed at a chosen moment.
void SleepFor(std::chrono::nanoseconds span);

/// The names in the directory at `path`, sorted, "." and ".." left out.
std::vector<std::string> NamesIn(const std::string& path);

/// The whole file at `path`.
std::string ReadFile(const std::string& path);

}  // namespace robustness
