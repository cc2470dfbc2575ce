#include "tests/support/ScopedTempDir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace testkit {

ScopedTempDir::ScopedTempDir(const std::string& prefix, mode_t mode, const std::string& parent) {
    std::string pattern = parent + "/" + prefix + "-XXXXXX";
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
