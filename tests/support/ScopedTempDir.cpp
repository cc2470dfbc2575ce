#include "tests/support/ScopedTempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace testkit {

namespace {

// `path` with every link resolved. Tests compare the paths the tool shows, which are those
// of real directories, with the ones they made; and /tmp is a link on some systems (macOS).
std::string RealPathOf(const std::string& path) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        throw std::runtime_error("cannot resolve the path " + path);
    }
    const std::string real = resolved;
    std::free(resolved);
    return real;
}

}  // namespace

ScopedTempDir::ScopedTempDir(const std::string& prefix, mode_t mode, const std::string& parent) {
    std::string pattern = RealPathOf(parent) + "/" + prefix + "-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr || chmod(buffer.data(), mode) != 0) {
        throw std::runtime_error("cannot make a temporary directory below " + parent);
    }
    path_ = buffer.data();
}

ScopedTempDir::~ScopedTempDir() {
    // A test may have taken away the rights to enter its folders; give them back first.
    std::error_code ignored;
    for (std::filesystem::recursive_directory_iterator entry(path_, ignored), end; entry != end;
         entry.increment(ignored)) {
        if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) {
            chmod(entry->path().c_str(), 0700);
        }
    }
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace testkit
