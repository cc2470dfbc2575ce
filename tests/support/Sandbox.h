// A scratch directory that the tool runs in: its files, and runs of a program there with
// their output, error output and exit status.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Process.h"
#include "tests/support/ScopedTempDir.h"

namespace testkit {

/// How one run of a program ended.
struct RunResult {
    std::string out;
    std::string err;
    /// The exit status, or minus the signal that ended the run.
    int status;
};

/// A fresh work directory, removed with everything in it when the sandbox goes. It lies in
/// a private folder (0755, so that a dropped user gets in) beside the files that take a
/// run's output and what a run reports, out of sight of the runs.
class Sandbox {
public:
    Sandbox();

    /// The work directory (0755 whatever the umask: root refuses a list in a directory that
    /// others may write).
    const std::string& Directory() const { return directory_; }
    std::string PathOf(const std::string& name) const { return directory_ + "/" + name; }
    /// A file beside the directory, for what a run reports.
    std::string ReportPath() const { return root_.PathOf("report"); }
    void Write(const std::string& name, const std::string& bytes) const;
    /// The file `name` of the directory; empty when there is none.
    std::string Read(const std::string& name) const;
    /// The names in the directory, sorted, "." and ".." left out.
    std::vector<std::string> Names() const;
    /// Hands the directory and everything in it, and the report beside it, to `user`.
    void GiveTo(const DroppedUser& user) const;

    /// Starts `program` with `arguments` in the directory, its standard output and standard
    /// error captured, and returns its process id. The directory and output paths of
    /// `options` are the sandbox's own.
    pid_t Start(const std::string& program, const std::vector<std::string>& arguments,
                RunOptions options = RunOptions()) const;
    /// Waits for a run that Start began; throws std::runtime_error when it is lost.
    RunResult Finish(pid_t child) const;
    RunResult Run(const std::string& program, const std::vector<std::string>& arguments,
                  const RunOptions& options = RunOptions()) const {
        return Finish(Start(program, arguments, options));
    }
    /// Runs `work` in a forked child as Run runs a program: in the directory, its standard
    /// output and standard error captured, and its status what `work` returns. For the
    /// tool's own code run in a test's process, set up as the kit sets up every child.
    RunResult RunForked(const std::function<int()>& work, RunOptions options = RunOptions()) const;
    /// Runs `program` as Run does and sends it `signal` after `delay`, for runs that are to be
    /// disturbed at a chosen moment; a run that finished first is waited for all the same.
    RunResult RunInterrupted(const std::string& program, const std::vector<std::string>& arguments,
                             int signal, std::chrono::nanoseconds delay) const;

private:
    ScopedTempDir root_;
    std::string directory_;
};

}  // namespace testkit
