#include "yel/InPlaceRewrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "yel/FileWrite.h"
#include "yel/SystemError.h"
#include "yel/TerminationSignals.h"

namespace yel {

namespace {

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

bool Rewrite(int fd, const ContentPieces& content) {
    return WriteFromStart(fd, content) && ftruncate(fd, static_cast<off_t>(ContentSize(content))) == 0 &&
           SyncFile(fd);
}

}  // namespace

EReplaceResult RewriteInPlace(int fd, std::string_view originalContent, const ContentPieces& content,
                              const ReplaceOptions& options) {
    if (!ReserveSpace(fd, ContentSize(content))) {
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
    Rewrite(fd, {originalContent});
    return EReplaceResult::CannotWrite;
}

}  // namespace yel
