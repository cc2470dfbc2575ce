// Preloaded into a run of the tool, makes one chosen system call fail, so that the tests
// can show what every failing step of a file replacement leaves behind.
//   FAULT_CALL    open (with write access), write (write or writev to a file, not to the
//                 standard streams), short-write (a writev to a file that takes only part
//                 of its first piece), sync_file_range, fsync, rename, fchown or fchmod
//   FAULT_NTH     which call of that kind fails, counting from 1
//   FAULT_ERRNO   the error it fails with (default EIO)
//   FAULT_REPORT  a file that receives one line when the failure was injected
// Every other call goes through unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// True when this call of `call` is the one to fail; then errno is set and the report written.
bool ShouldFail(const char* call) {
    static const char* const chosen = std::getenv("FAULT_CALL");
    static const long nth = std::getenv("FAULT_NTH") ? std::atol(std::getenv("FAULT_NTH")) : 0;
    static long seen = 0;
    if (chosen == nullptr || std::strcmp(chosen, call) != 0 || ++seen != nth) {
        return false;
    }
    if (const char* report = std::getenv("FAULT_REPORT")) {
        static const auto realOpen = Next<int (*)(const char*, int, ...)>("open");
        static const auto realWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
        const int fd = realOpen(report, O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            static_cast<void>(realWrite(fd, call, std::strlen(call)));
            static_cast<void>(realWrite(fd, "\n", 1));
            close(fd);
        }
    }
    errno = std::getenv("FAULT_ERRNO") ? std::atoi(std::getenv("FAULT_ERRNO")) : EIO;
    return true;
}

bool OpensForWriting(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

mode_t ModeArgument(int flags, va_list arguments) {
    return (flags & O_CREAT) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// An open for writing counts as a step that can fail, whichever of the two names it used.
int OpenUnlessFailing(const char* name, const char* path, int flags, mode_t mode) {
    if (OpensForWriting(flags) && ShouldFail("open")) {
        return -1;
    }
    return Next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return OpenUnlessFailing("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return OpenUnlessFailing("open64", path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
    if (fd > 2 && ShouldFail("write")) {
        return -1;
    }
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, data, size);
}

ssize_t writev(int fd, const iovec* vectors, int count) {
    static const auto real = Next<ssize_t (*)(int, const iovec*, int)>("writev");
    if (fd > 2 && ShouldFail("write")) {
        return -1;
    }
    if (fd > 2 && count > 0 && vectors[0].iov_len > 1 && ShouldFail("short-write")) {
        const iovec part = {vectors[0].iov_base, vectors[0].iov_len / 2};
        return real(fd, &part, 1);
    }
    return real(fd, vectors, count);
}

int sync_file_range(int fd, off64_t offset, off64_t size, unsigned int flags) {
    if (ShouldFail("sync_file_range")) {
        return -1;
    }
    static const auto real = Next<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
    return real(fd, offset, size, flags);
}

int fsync(int fd) {
    if (ShouldFail("fsync")) {
        return -1;
    }
    static const auto real = Next<int (*)(int)>("fsync");
    return real(fd);
}

int rename(const char* from, const char* to) {
    if (ShouldFail("rename")) {
        return -1;
    }
    static const auto real = Next<int (*)(const char*, const char*)>("rename");
    return real(from, to);
}

int fchown(int fd, uid_t owner, gid_t group) {
    if (ShouldFail("fchown")) {
        return -1;
    }
    static const auto real = Next<int (*)(int, uid_t, gid_t)>("fchown");
    return real(fd, owner, group);
}

int fchmod(int fd, mode_t mode) {
    if (ShouldFail("fchmod")) {
        return -1;
    }
    static const auto real = Next<int (*)(int, mode_t)>("fchmod");
    return real(fd, mode);
}

}  // extern "C"
