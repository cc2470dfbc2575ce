#include "yel/FileLock.h"

#include <sys/file.h>
#include <time.h>

#include <cerrno>

#include "yel/Exception.h"
#include "yel/SystemError.h"

namespace yel {

namespace {

const long cRetryNanoseconds = 20 * 1000 * 1000;


}  // namespace

bool LockExclusively(int fd, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            return true;
        }
        const int error = LastError();
        if (error == EINTR) {
            continue;
        }
        // Anything but a lock held elsewhere (ENOLCK, EOPNOTSUPP, EBADF, EINVAL) means that
        // this file system cannot lock this file.
        if (error != EWOULDBLOCK) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            throw Exception("The list is locked by another process; nothing was written");
        }
        const timespec pause = {0, cRetryNanoseconds};
        ::nanosleep(&pause, nullptr);
    }
}

}  // namespace yel
