#include "tests/support/Sandbox.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "tests/support/Files.h"

namespace testkit {

Sandbox::Sandbox() : root_("harlowmere-sandbox", 0755), directory_(root_.PathOf("work")) {
    if (mkdir(directory_.c_str(), 0755) != 0 || chmod(directory_.c_str(), 0755) != 0) {
        throw std::runtime_error("cannot make " + directory_);
    }
}

void Sandbox::Write(const std::string& name, const std::string& bytes) const {
    WriteFile(PathOf(name), bytes);
}

std::string Sandbox::Read(const std::string& name) const { return ReadFile(PathOf(name)); }

std::vector<std::string> Sandbox::Names() const { return ListNames(directory_); }

void Sandbox::GiveTo(const DroppedUser& user) const {
    const auto giveAway = [&user](const std::string& path) {
        if (lchown(path.c_str(), user.uid, user.gid) != 0) {
            throw std::runtime_error("cannot give away " + path);
        }
    };
    // The folder around the directory too, so that what the run reports is the user's to write.
    giveAway(root_.Path());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_.Path())) {
        giveAway(entry.path().string());
    }
}

pid_t Sandbox::Start(const std::string& program, const std::vector<std::string>& arguments,
                     RunOptions options) const {
    options.directory = directory_;
    options.outputPath = root_.PathOf("stdout");
    options.errorPath = root_.PathOf("stderr");
    return StartProgram(program, arguments, options);
}

RunResult Sandbox::RunForked(const std::function<int()>& work, RunOptions options) const {
    options.directory = directory_;
    options.outputPath = root_.PathOf("stdout");
    options.errorPath = root_.PathOf("stderr");
    // The child ends with _exit, which leaves the standard streams' buffers unwritten.
    return Finish(StartChild(
        [&work] {
            const int status = work();
            std::fflush(nullptr);
            return status;
        },
        options));
}

RunResult Sandbox::Finish(pid_t child) const {
    const int status = WaitFor(child);
    return {ReadFile(root_.PathOf("stdout")), ReadFile(root_.PathOf("stderr")), status};
}

RunResult Sandbox::RunInterrupted(const std::string& program, const std::vector<std::string>& arguments,
                                  int signal, std::chrono::nanoseconds delay) const {
    const pid_t child = Start(program, arguments);
    SleepFor(delay);
    kill(child, signal);
    return Finish(child);
}

}  // namespace testkit
