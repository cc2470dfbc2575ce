// The platform interface's calls on a file's data and on the process: durability, the
// writeback hint, reserving space, the room to overwrite a file, random bits and the set-ID
// test.
#include <cerrno>
#include <cstdint>

#include "yel/file/Platform.h"
#include "yel/file/System.h"
#include "yel/file/SystemError.h"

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

}  // namespace

bool SyncToDisk(int fd) {
    System& system = CurrentSystem();
    if (Uninterrupted([&system, fd] { return system.FullSync(fd); }) != -1) {
        return true;
    }
    // Only a file system or descriptor that cannot flush the drive gets plain fsync.
    const int error = LastError();
    if (error != ENOTSUP && error != ENOTTY && error != EINVAL) {
        return false;
    }
    return Uninterrupted([&system, fd] { return system.Sync(fd); }) == 0;
}

void StartWriteback(int fd, off_t offset, std::size_t size) {
    CurrentSystem().StartWriteback(fd, offset, size);
}

bool ReserveSpace(int fd, std::size_t size) {
    if (size == 0 || CurrentSystem().Reserve(fd, size) == 0) {
        return true;
    }
    const int error = LastError();
    return error != ENOSPC && error != EDQUOT && error != EFBIG && error != EIO;
}

bool HasRoomToOverwrite(int fd, std::size_t oldSize, std::size_t newSize) {
    std::uint64_t room = 0;
    if (CurrentSystem().FreeSpace(fd, room) != 0) {
        return LastError() == ENOTSUP;
    }
    if (room >= static_cast<std::uint64_t>(oldSize) + newSize) {
        return true;
    }
    RestoreLastError(ENOSPC);
    return false;
}

bool FillRandom(void* buffer, std::size_t size) { return CurrentSystem().FillRandom(buffer, size) == 0; }

bool IsSetIdExecution() { return CurrentSystem().IsSetIdExecution(); }

}  // namespace platform
}  // namespace yel
