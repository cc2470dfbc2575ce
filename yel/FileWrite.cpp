#include "yel/FileWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "yel/SystemError.h"

namespace yel {

namespace {

// Large enough that the calls cost nothing beside the copying, small enough that the disk
// starts early on a large file.
const std::size_t cSliceBytes = std::size_t(1) << 20;

// Asks the system to start writing `size` bytes at `offset` to the disk now, so that the
// disk works while the next slice is copied and the sync waits only for the last one. Only
// a hint: a failure shows in the sync.
void StartWriteback(int fd, off_t offset, std::size_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
    sync_file_range(fd, offset, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
    static_cast<void>(fd);
    static_cast<void>(offset);
    static_cast<void>(size);
#endif
}

}  // namespace

bool WriteFromStart(int fd, std::string_view content) {
    std::size_t done = 0;
    while (done < content.size()) {
        const std::size_t slice = std::min(cSliceBytes, content.size() - done);
        const ssize_t written = pwrite(fd, content.data() + done, slice, static_cast<off_t>(done));
        if (written < 0) {
            if (LastError() == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            return false;
        }
        StartWriteback(fd, static_cast<off_t>(done), static_cast<std::size_t>(written));
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool SyncFile(int fd) {
#ifdef F_FULLFSYNC
    if (fcntl(fd, F_FULLFSYNC) == 0) {
        return true;
    }
#endif
    return fsync(fd) == 0;
}

}  // namespace yel
