// Whole-file replacement through a synced temporary file renamed over the old one, so that
// the old content survives every failure up to the rename and no reader ever sees half a file.
#include "yel/FileReplace.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <string>

namespace yel {

namespace {

// The one place where this file learns why a system call failed.
int LastError() { return errno; }

// Enough to follow any sane chain of links and to stop on a loop.
const int cMaxLinkDepth_ = 40;
const int cMaxTemporaryAttempts_ = 100;
// Large enough that the calls cost nothing beside the copying, small enough that the disk
// starts early on a large file.
const std::size_t cSliceBytes_ = std::size_t(1) << 20;

// The file that a path finally names, following symbolic links also when the last one
// dangles, so that the replacement lands on the real file and every link stays a link.
bool ResolveLinks(const std::string& path, std::string& target) {
    target = path;
    for (int depth = 0; depth < cMaxLinkDepth_; ++depth) {
        struct stat status;
        if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return true;
        }
        char link[PATH_MAX];
        const ssize_t length = readlink(target.c_str(), link, sizeof link);
        if (length < 0 || static_cast<std::size_t>(length) >= sizeof link) {
            return false;
        }
        const std::string next(link, static_cast<std::size_t>(length));
        const std::string::size_type slash = target.rfind('/');
        if (next[0] == '/' || slash == std::string::npos) {
            target = next;
        } else {
            target = target.substr(0, slash + 1) + next;
        }
    }
    return false;
}

// The directory that holds `path`, as a path that can be opened.
std::string DirectoryOf(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The old file's mode and owners, which the new content must keep.
struct Ownership {
    bool existed;
    mode_t mode;
    uid_t owner;
    gid_t group;
};

// Opens the old file for writing without truncating it, so that a file the caller may not
// write is refused before anything is made; a missing file is no obstacle.
bool ProbeWritable(const std::string& path, Ownership& ownership) {
    ownership = Ownership{false, 0666, 0, 0};
    const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return LastError() == ENOENT;
    }
    struct stat status;
    const bool known = fstat(fd, &status) == 0;
    close(fd);
    if (!known || !S_ISREG(status.st_mode)) {
        return false;
    }
    ownership = Ownership{true, static_cast<mode_t>(status.st_mode & 07777), status.st_uid, status.st_gid};
    return true;
}

// Asks the system to start writing `size` bytes at `offset` to the disk now, so that the
// disk works while the next slice is copied and the sync before the rename waits only for
// the last one. Only a hint: a failure shows in the sync.
void StartWriteback(int fd, off_t offset, std::size_t size) {
#ifdef SYNC_FILE_RANGE_WRITE
    sync_file_range(fd, offset, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
    static_cast<void>(fd);
    static_cast<void>(offset);
    static_cast<void>(size);
#endif
}

// Writes the pieces in order, in calls of as many pieces as the system takes and at most
// one slice of bytes, starting the writeback of each slice; resumes after a short write or
// an interruption.
bool WriteAll(int fd, const std::vector<std::string_view>& pieces) {
    std::vector<iovec> vectors;
    vectors.reserve(pieces.size());
    for (const std::string_view piece : pieces) {
        if (!piece.empty()) {
            vectors.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
        }
    }
    std::size_t next = 0;
    off_t offset = 0;
    while (next < vectors.size()) {
        std::size_t end = next;
        std::size_t bytes = 0;
        while (end < vectors.size() && end - next < static_cast<std::size_t>(IOV_MAX) &&
               bytes < cSliceBytes_) {
            bytes += vectors[end].iov_len;
            ++end;
        }
        // The last piece of the call is cut at the slice's end for the call only.
        iovec& last = vectors[end - 1];
        const std::size_t beyondSlice = bytes > cSliceBytes_ ? bytes - cSliceBytes_ : 0;
        last.iov_len -= beyondSlice;
        const ssize_t written = writev(fd, &vectors[next], static_cast<int>(end - next));
        last.iov_len += beyondSlice;
        if (written < 0) {
            if (LastError() == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            return false;
        }
        StartWriteback(fd, offset, static_cast<std::size_t>(written));
        offset += written;
        for (std::size_t left = static_cast<std::size_t>(written); left > 0;) {
            iovec& vector = vectors[next];
            const std::size_t taken = std::min(left, vector.iov_len);
            vector.iov_base = static_cast<char*>(vector.iov_base) + taken;
            vector.iov_len -= taken;
            left -= taken;
            if (vector.iov_len == 0) {
                ++next;
            }
        }
    }
    return true;
}

bool SyncFile(int fd) {
#ifdef F_FULLFSYNC
    // Where plain fsync leaves the data in the drive's cache, ask for the full flush first.
    if (fcntl(fd, F_FULLFSYNC) == 0) {
        return true;
    }
#endif
    return fsync(fd) == 0;
}

// Makes the renamed entry itself durable; a platform that cannot sync a directory still has
// a complete file under one of the two names.
void SyncDirectory(const std::string& directory) {
    const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

// A new file beside the target, removed again unless it was renamed into place.
class TemporaryFile {
public:
    TemporaryFile() : fd_(-1), kept_(false) {}
    ~TemporaryFile() {
        if (fd_ >= 0) {
            close(fd_);
        }
        if (!path_.empty() && !kept_) {
            unlink(path_.c_str());
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // Creates the file exclusively under a name no other file has, with `mode` as far as
    // the umask allows.
    bool Create(const std::string& target, mode_t mode) {
        static std::atomic<unsigned int> counter{0};
        const std::string::size_type slash = target.rfind('/');
        const std::string prefix = slash == std::string::npos
                                       ? "." + target
                                       : target.substr(0, slash + 1) + "." + target.substr(slash + 1);
        for (int attempt = 0; attempt < cMaxTemporaryAttempts_; ++attempt) {
            const std::string candidate =
                prefix + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
            fd_ = open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (fd_ >= 0) {
                path_ = candidate;
                return true;
            }
            if (LastError() != EEXIST) {
                return false;
            }
        }
        return false;
    }

    // Gives the file the old file's owners where the process may (only a privileged one can
    // give a file away), then its exact mode, which the umask may have cut and a change of
    // owner may have cleared.
    bool Adopt(const Ownership& ownership) {
        if (!ownership.existed) {
            return true;
        }
        // Only a refusal of the right to give the file away is expected and let pass; any
        // other failure would silently leave the file with the wrong owner.
        if (fchown(fd_, ownership.owner, ownership.group) != 0 && LastError() != EPERM) {
            return false;
        }
        return fchmod(fd_, ownership.mode) == 0;
    }

    bool Fill(const std::vector<std::string_view>& pieces) { return WriteAll(fd_, pieces) && SyncFile(fd_); }

    bool RenameTo(const std::string& target) {
        const int fd = fd_;
        fd_ = -1;
        if (close(fd) != 0 || rename(path_.c_str(), target.c_str()) != 0) {
            return false;
        }
        kept_ = true;
        return true;
    }

private:
    int fd_;
    std::string path_;
    bool kept_;
};

}  // namespace

EReplaceResult ReplaceFileContent(const std::string& path, const void* data, std::size_t size) {
    return ReplaceFileContent(path, {std::string_view(static_cast<const char*>(data), size)});
}

EReplaceResult ReplaceFileContent(const std::string& path, const std::vector<std::string_view>& pieces) {
    std::string target;
    Ownership ownership;
    if (path.empty() || !ResolveLinks(path, target) || !ProbeWritable(target, ownership)) {
        return EReplaceResult::CannotOpen;
    }
    TemporaryFile temporary;
    if (!temporary.Create(target, ownership.mode)) {
        return EReplaceResult::CannotOpen;
    }
    if (!temporary.Adopt(ownership) || !temporary.Fill(pieces) || !temporary.RenameTo(target)) {
        return EReplaceResult::CannotWrite;
    }
    SyncDirectory(DirectoryOf(target));
    return EReplaceResult::Replaced;
}

}  // namespace yel
