#include "tests/support/ScratchDir.h"

#include <sys/stat.h>

#include "tests/support/ScopedTempDir.h"

namespace testkit {

const std::string& ProcessScratchDir() {
    static const ScopedTempDir directory = [] {
        struct stat status;
        const bool memory = stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode);
        return ScopedTempDir("harlowmere-scratch", 0700, memory ? "/dev/shm" : "/tmp");
    }();
    return directory.Path();
}

}  // namespace testkit
