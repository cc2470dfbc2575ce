#include "tests/support/ReachableCopy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>

#include "tests/support/Files.h"
#include "tests/support/ScopedTempDir.h"

namespace testkit {

namespace {

/// The folder of the copies; only the process that made it removes it, not a forked child.
class CopyFolder {
public:
    // Below /tmp, not TMPDIR: TMPDIR is often a private folder of the user running the tests.
    CopyFolder() : directory_(std::make_unique<ScopedTempDir>("harlowmere-copies", 0755, "/tmp")) {
        if (directory_->Path().find_first_of(" :") != std::string::npos) {
            throw std::runtime_error("the copies' folder " + directory_->Path() + " holds a space or colon");
        }
    }
    ~CopyFolder() {
        if (getpid() != owner_) static_cast<void>(directory_.release());
    }
    CopyFolder(const CopyFolder&) = delete;
    CopyFolder& operator=(const CopyFolder&) = delete;

    const std::string& Path() const { return directory_->Path(); }

private:
    const pid_t owner_ = getpid();
    std::unique_ptr<ScopedTempDir> directory_;
};

CopyFolder& Folder() {
    static CopyFolder folder;
    return folder;
}

}  // namespace

const std::string& ReachableCopyFolder() { return Folder().Path(); }

const std::string& ReachableCopy(const std::string& path) {
    static std::map<std::string, std::string> copies;
    const auto known = copies.find(path);
    if (known != copies.end()) {
        return known->second;
    }
    // Each copy keeps the file's name, a space or colon made a dash, in a folder of its own
    // in case two share a name.
    std::string name = std::filesystem::path(path).filename().string();
    std::replace_if(
        name.begin(), name.end(), [](char c) { return c == ' ' || c == ':'; }, '-');
    const std::string folder = ReachableCopyFolder() + "/" + std::to_string(copies.size());
    const std::string copy = folder + "/" + name;
    if (mkdir(folder.c_str(), 0755) != 0 || chmod(folder.c_str(), 0755) != 0) {
        throw std::runtime_error("cannot make " + folder);
    }
    std::string bytes;
    if (!ReadFileIfExists(path, bytes)) {
        throw std::runtime_error("cannot read " + path);
    }
    WriteFile(copy, bytes);
    if (chmod(copy.c_str(), 0755) != 0 || ReadFile(copy) != bytes) {
        throw std::runtime_error("cannot copy " + path + " to " + copy);
    }
    return copies.emplace(path, copy).first->second;
}

}  // namespace testkit
