#include "yel/file/FileRead.h"

#include <cerrno>

#include "yel/file/System.h"
#include "yel/file/SystemError.h"

namespace yel {

bool ReadExactly(int fd, void* into, std::size_t size, std::size_t offset) {
    unsigned char* const bytes = static_cast<unsigned char*>(into);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got =
            CurrentSystem().Read(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && LastError() == EINTR) {
            continue;
        }
        if (got == 0) {
            // An early end is no error of the system.
            RestoreLastError(0);
            return false;
        }
        if (got < 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

}  // namespace yel
