// Linked into every preloaded shim: when the shim is loaded, it appends its own path to the
// file that the test kit names, so that the kit can tell a run with the shim from one whose
// loader ignored it. Raw system calls, so that no call the shim injects faults into is one.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "tests/support/Process.h"

namespace {

__attribute__((constructor)) void AnnounceLoaded() {
    const char* announcement = std::getenv(testkit::cShimAnnouncementVariable);
    Dl_info self;
    if (announcement == nullptr || dladdr(reinterpret_cast<void*>(&AnnounceLoaded), &self) == 0 ||
        self.dli_fname == nullptr) {
        return;
    }
    const long file = syscall(SYS_openat, AT_FDCWD, announcement, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (file < 0) {
        return;
    }
    static_cast<void>(syscall(SYS_write, file, self.dli_fname, std::strlen(self.dli_fname)));
    static_cast<void>(syscall(SYS_write, file, "\n", 1));
    static_cast<void>(syscall(SYS_close, file));
}

}  // namespace
