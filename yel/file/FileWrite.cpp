#include "yel/file/FileWrite.h"

#include <limits.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

#include "yel/file/Platform.h"
#include "yel/file/System.h"
#include "yel/file/SystemError.h"

namespace yel {

namespace {

// Large enough that the calls cost nothing beside the copying, small enough that the disk
// starts early on a large file.
const std::size_t cSliceBytes = std::size_t(1) << 20;

// The most pieces that one call may take.
#ifdef IOV_MAX
const std::size_t cMaxPiecesPerCall = IOV_MAX;
#else
const std::size_t cMaxPiecesPerCall = 16;
#endif

// Where the next byte to write stands: in which piece, and how far into it.
struct WritePosition {
    std::size_t piece = 0;
    std::size_t within = 0;
};

// Passes over `bytes` written bytes and over the empty pieces that follow them.
void Advance(const ContentPieces& content, WritePosition& position, std::size_t bytes) {
    while (position.piece < content.size()) {
        const std::size_t rest = content[position.piece].size() - position.within;
        if (bytes < rest) {
            position.within += bytes;
            return;
        }
        bytes -= rest;
        ++position.piece;
        position.within = 0;
    }
}

// The next call's share of the content: at most a slice, in at most the pieces one call takes.
std::size_t FillBatch(const ContentPieces& content, const WritePosition& position,
                      std::vector<iovec>& batch) {
    batch.clear();
    std::size_t bytes = 0;
    std::size_t within = position.within;
    for (std::size_t piece = position.piece;
         piece < content.size() && batch.size() < cMaxPiecesPerCall && bytes < cSliceBytes; ++piece) {
        const std::size_t take = std::min(content[piece].size() - within, cSliceBytes - bytes);
        if (take > 0) {
            batch.push_back(iovec{const_cast<char*>(content[piece].data() + within), take});
            bytes += take;
        }
        within = 0;
    }
    return bytes;
}

}  // namespace

std::size_t ContentSize(const ContentPieces& content) {
    std::size_t size = 0;
    for (const std::string_view piece : content) {
        size += piece.size();
    }
    return size;
}

bool WriteFromStart(int fd, const ContentPieces& content) {
    return CurrentSystem().Seek(fd, 0, SEEK_SET) == 0 && WriteToNewFile(fd, content);
}

bool WriteToNewFile(int fd, const ContentPieces& content) {
    System& system = CurrentSystem();
    std::vector<iovec> batch;
    batch.reserve(std::min(content.size(), cMaxPiecesPerCall));
    WritePosition position;
    off_t done = 0;
    while (FillBatch(content, position, batch) > 0) {
        const ssize_t written = system.Write(fd, batch.data(), static_cast<int>(batch.size()));
        if (written < 0) {
            if (LastError() == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            // The system gives no error for a write that takes nothing; it is one of input/output.
            RestoreLastError(EIO);
            return false;
        }
        // The disk works while the next slice is copied, and the sync waits only for the last one.
        platform::StartWriteback(fd, done, static_cast<std::size_t>(written));
        done += written;
        Advance(content, position, static_cast<std::size_t>(written));
    }
    return true;
}

bool SyncFile(int fd) { return platform::SyncToDisk(fd); }

}  // namespace yel
