// The platform interface's calls on a file's data and on the process: durability, the
// writeback hint, reserving space, random bits, the set-ID test and the effective user.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <sys/random.h>
#elif defined(__linux__)
#include <sys/auxv.h>
#endif

#include <cerrno>

#include "yel/Platform.h"
#include "yel/PlatformFault.h"
#include "yel/SystemError.h"

namespace yel {

namespace platform {

namespace {

// Makes `call` again while an interrupting signal cuts it short.
template <typename Call>
int Uninterrupted(Call call) {
    int result = 0;
    do {
        result = call();
    } while (result == -1 && LastError() == EINTR);
    return result;
}

int Fsync(int fd) {
    return Uninterrupted([fd] { return Fails(ECall::Sync) ? -1 : fsync(fd); });
}

// Asks the disk for room for `size` bytes of the file, its length unchanged; -1 with errno
// when the system refuses.
#if defined(__linux__)
int Reserve(int fd, std::size_t size) {
    return Fails(ECall::Reserve) ? -1 : fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
}
#elif defined(__APPLE__)
// F_PEOFPOSMODE counts from the physical end of the file, so only the bytes beyond what the
// file has allocated (st_blocks, in 512-byte units) are asked for: contiguous first, then any.
int Reserve(int fd, std::size_t size) {
    struct stat status;
    if (fstat(fd, &status) != 0) {
        return -1;
    }
    const off_t missing = static_cast<off_t>(size) - static_cast<off_t>(status.st_blocks) * 512;
    if (missing <= 0) {
        return 0;
    }
    fstore_t store = {F_ALLOCATECONTIG | F_ALLOCATEALL, F_PEOFPOSMODE, 0, missing, 0};
    if (Fails(ECall::Reserve)) {
        return -1;
    }
    if (fcntl(fd, F_PREALLOCATE, &store) != -1) {
        return 0;
    }
    store.fst_flags = F_ALLOCATEALL;
    return fcntl(fd, F_PREALLOCATE, &store) != -1 ? 0 : -1;
}
#else
int Reserve(int, std::size_t) { return 0; }
#endif

}  // namespace

bool SyncToDisk(int fd) {
#if defined(__APPLE__)
    if (Uninterrupted([fd] { return Fails(ECall::Sync) ? -1 : fcntl(fd, F_FULLFSYNC); }) != -1) {
        return true;
    }
    // Only a file system or descriptor that cannot flush the drive gets plain fsync.
    const int error = LastError();
    if (error != ENOTSUP && error != ENOTTY && error != EINVAL) {
        return false;
    }
#endif
    return Fsync(fd) == 0;
}

void StartWriteback(int fd, off_t offset, std::size_t size) {
    if (Fails(ECall::Writeback)) {
        return;
    }
#if defined(__linux__)
    sync_file_range(fd, offset, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
    static_cast<void>(fd);
    static_cast<void>(offset);
    static_cast<void>(size);
#endif
}

bool ReserveSpace(int fd, std::size_t size) {
    if (size == 0 || Reserve(fd, size) == 0) {
        return true;
    }
    const int error = LastError();
    return error != ENOSPC && error != EDQUOT && error != EFBIG && error != EIO;
}

bool FillRandom(void* buffer, std::size_t size) {
    return !Fails(ECall::Random) && getentropy(buffer, size) == 0;
}

bool IsSetIdExecution() {
#if defined(__APPLE__)
    return issetugid() != 0;
#elif defined(__linux__)
    return getauxval(AT_SECURE) != 0;
#else
    return getuid() != EffectiveUser() || getgid() != getegid();
#endif
}

uid_t EffectiveUser() { return geteuid(); }

}  // namespace platform
}  // namespace yel
