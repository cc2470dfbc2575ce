#include "yel/InPlaceRewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "yel/FileWrite.h"
#include "yel/TerminationSignals.h"

namespace yel {

namespace {

// The one place where this file learns why a system call failed.
int LastError() { return errno; }

// Makes sure the disk has room for `size` bytes without changing the file's length. Only a
// lack of space is a failure; a system or file system that cannot reserve is no obstacle.
bool ReserveSpace(int fd, std::size_t size) {
    if (size == 0) {
        return true;
    }
#if defined(__linux__)
    if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) == 0) {
        return true;
    }
#elif defined(F_PREALLOCATE)
    fstore_t store = {F_ALLOCATEALL, F_PEOFPOSMODE, 0, static_cast<off_t>(size), 0};
    if (fcntl(fd, F_PREALLOCATE, &store) != -1) {
        return true;
    }
#else
    static_cast<void>(fd);
    return true;
#endif
    const int error = LastError();
    return error != ENOSPC && error != EDQUOT && error != EFBIG && error != EIO;
}

// The whole of the file as it is now, read from its start to its end.
bool ReadAll(int fd, std::string& bytes) {
    char block[65536];
    bytes.clear();
    for (;;) {
        const ssize_t got = pread(fd, block, sizeof block, static_cast<off_t>(bytes.size()));
        if (got < 0) {
            if (LastError() == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return true;
        }
        bytes.append(block, static_cast<std::size_t>(got));
    }
}

bool Rewrite(int fd, std::string_view content) {
    return WriteFromStart(fd, content) && ftruncate(fd, static_cast<off_t>(content.size())) == 0 &&
           SyncFile(fd);
}

}  // namespace

EReplaceResult RewriteInPlace(int fd, int original, std::string_view content, const ReplaceOptions& options) {
    std::string old;
    if (!ReserveSpace(fd, content.size()) || !ReadAll(original, old)) {
        return EReplaceResult::CannotWrite;
    }
    if (options.beforeCommit && !options.beforeCommit()) {
        return EReplaceResult::Changed;
    }
    const TerminationSignalsBlocked blocked;
    if (Rewrite(fd, content)) {
        return EReplaceResult::Replaced;
    }
    // Whatever part of the new content got in, the old bytes are what the caller may expect.
    Rewrite(fd, old);
    return EReplaceResult::CannotWrite;
}

}  // namespace yel
