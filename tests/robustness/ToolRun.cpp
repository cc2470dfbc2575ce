#include "tests/robustness/ToolRun.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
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
    unlink(ReportPath().c_str());
    rmdir(directory_.c_str());
}

void Sandbox::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream stream(PathOf(name), std::ios::binary | std::ios::trunc);
    stream.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!stream.flush()) {
        throw std::runtime_error("cannot write " + PathOf(name));
    }
}

std::string Sandbox::Read(const std::string& name) const { return ReadFile(PathOf(name)); }

std::vector<std::string> Sandbox::Names() const {
    std::vector<std::string> names;
    if (DIR* directory = opendir(directory_.c_str())) {
        while (const dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(directory);
    }
    std::sort(names.begin(), names.end());
    return names;
}

pid_t Sandbox::Start(const std::string& program, const std::vector<std::string>& arguments,
                     const RunOptions& options) const {
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // The output goes beside the directory, so that the run sees only the files it works on.
    const std::string outPath = directory_ + ".out";

    const pid_t child = fork();
    if (child < 0) {
        throw std::runtime_error("fork failed");
    }
    if (child == 0) {
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = open("/dev/null", O_WRONLY);
        if (out < 0 || null < 0 || dup2(out, 1) < 0 || dup2(null, 2) < 0 || chdir(directory_.c_str()) != 0) {
            _exit(126);
        }
        for (const auto& variable : options.environment) {
            setenv(variable.first.c_str(), variable.second.c_str(), 1);
        }
        if (options.fileSizeLimit > 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit = {options.fileSizeLimit, options.fileSizeLimit};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

RunResult Sandbox::Finish(pid_t child) const {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            throw std::runtime_error("lost the tool's process");
        }
    }
    RunResult result;
    result.out = ReadFile(directory_ + ".out");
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
