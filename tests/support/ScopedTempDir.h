// A fresh directory for one test or one fuzzing process, removed with everything in it when
// the owner goes, whatever the test left there.
#pragma once

#include <sys/types.h>

#include <string>

namespace testkit {

/// Makes a new directory with mkdtemp below `parent`, with every link in that path resolved,
/// and removes it again, with all it holds, on destruction. Not copyable.
class ScopedTempDir {
public:
    /// `mode` is set explicitly, whatever the umask: 0700 keeps other users out, 0755 lets a
    /// test's dropped user in.
    explicit ScopedTempDir(const std::string& prefix = "harlowmere", mode_t mode = 0700,
                           const std::string& parent = "/tmp");
    ~ScopedTempDir();
    ScopedTempDir(const ScopedTempDir&) = delete;
    ScopedTempDir& operator=(const ScopedTempDir&) = delete;

    const std::string& Path() const { return path_; }
    /// `name` inside the directory.
    std::string PathOf(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace testkit
