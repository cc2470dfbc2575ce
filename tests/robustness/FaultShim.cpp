// Preloaded into a run of a program, makes one chosen system call fail, so that the tests
// can show what every failing step of a file replacement leaves behind.
//   FAULT_CALL    the step that fails:
//                 open         open, open64, openat or openat64 with write access or O_CREAT
//                 write        write, writev, pwrite or pwrite64 to a file (not to the
//                              standard streams)
//                 short-write  one of those that takes only half of what it is given
//                 pread        pread or pread64
//                 renameat, fstatat, unlinkat, flock, fallocate, ftruncate, fsync,
//                 sync_file_range, fchown, fchmod, flistxattr, fgetxattr, fsetxattr, fremovexattr,
//                 getentropy
//                              the call of that name (and its 64-bit twin)
//   FAULT_NTH     which call of that kind fails, counting from 1
//   FAULT_ERRNO   the error it fails with (default EIO)
//   FAULT_REPORT  a file that receives one line when the failure was injected
// Every other call goes through unchanged.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

template <typename Function>
Function Next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Appends a line to the report file, through the real calls so that it is never a step itself.
void Report(const char* line) {
    const char* report = std::getenv("FAULT_REPORT");
    if (report == nullptr) {
        return;
    }
    static const auto realOpen = Next<int (*)(const char*, int, ...)>("open");
    static const auto realWrite = Next<ssize_t (*)(int, const void*, size_t)>("write");
    const int fd = realOpen(report, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
        static_cast<void>(realWrite(fd, line, std::strlen(line)));
        static_cast<void>(realWrite(fd, "\n", 1));
        close(fd);
    }
}

// True when this call of `step` is the one chosen; counts the calls of the chosen step.
bool IsChosen(const char* step) {
    static const char* const chosen = std::getenv("FAULT_CALL");
    static const long nth = std::getenv("FAULT_NTH") ? std::atol(std::getenv("FAULT_NTH")) : 0;
    static long seen = 0;
    return chosen != nullptr && std::strcmp(chosen, step) == 0 && ++seen == nth;
}

// True when this call of `step` is the one to fail; then errno is set and the report written.
bool ShouldFail(const char* step) {
    if (!IsChosen(step)) {
        return false;
    }
    Report(step);
    errno = std::getenv("FAULT_ERRNO") ? std::atoi(std::getenv("FAULT_ERRNO")) : EIO;
    return true;
}

// The chosen step's failure, or the real call with the same arguments.
template <typename Result, typename... Parameters, typename... Arguments>
Result FailOrCall(const char* step, Result (*real)(Parameters...), Arguments... arguments) {
    if (ShouldFail(step)) {
        return -1;
    }
    return real(arguments...);
}

bool OpensForWriting(int flags) { return (flags & O_ACCMODE) != O_RDONLY || (flags & O_CREAT) != 0; }

mode_t ModeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

// An open for writing counts as a step that can fail, whichever of the names it used.
int OpenUnlessFailing(const char* name, const char* path, int flags, mode_t mode) {
    if (OpensForWriting(flags) && ShouldFail("open")) {
        return -1;
    }
    return Next<int (*)(const char*, int, ...)>(name)(path, flags, mode);
}

// Swaps for the update's race tests, made once, right before a chosen openat, as another
// program could make them at that moment:
//   SWAP_BEFORE  list (the first read-only open or openat of SWAP_NAME), reopen (the second
//                one) or create (the first openat with O_CREAT and O_EXCL, which makes the
//                temporary file, after the list was read; root's lock files, made on the first
//                run, are made without O_EXCL)
//   SWAP_NAME    the file's name in the working directory
//   SWAP_TO      link:TARGET (the file moved aside to SWAP_NAME.swapped, a link to TARGET in
//                its place), fifo (the file moved aside, a named pipe in its place), held-fifo
//                (as fifo, and held open for writing by this process without a byte written,
//                so that a read waits for ever) or edit (its first six bytes overwritten in
//                place with "EDITED")
void SwapBeforeOpenAt(const char* path, int flags) {
    static const char* const before = std::getenv("SWAP_BEFORE");
    static const char* const name = std::getenv("SWAP_NAME");
    static const char* const to = std::getenv("SWAP_TO");
    static bool done = false;
    static int readOnlyOpens = 0;
    if (done || before == nullptr || name == nullptr || to == nullptr) {
        return;
    }
    const bool readOnly = (flags & (O_ACCMODE | O_CREAT)) == O_RDONLY && std::strcmp(path, name) == 0;
    readOnlyOpens += readOnly ? 1 : 0;
    const bool atList = readOnly && ((std::strcmp(before, "list") == 0 && readOnlyOpens == 1) ||
                                     (std::strcmp(before, "reopen") == 0 && readOnlyOpens == 2));
    const bool atCreate =
        std::strcmp(before, "create") == 0 && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL);
    if (!atList && !atCreate) {
        return;
    }
    done = true;
    const std::string aside = std::string(name) + ".swapped";
    if (std::strncmp(to, "link:", 5) == 0) {
        static_cast<void>(std::rename(name, aside.c_str()) == 0 && symlink(to + 5, name) == 0);
    } else if (std::strcmp(to, "fifo") == 0 || std::strcmp(to, "held-fifo") == 0) {
        static const auto realOpen = Next<int (*)(const char*, int, ...)>("open");
        if (std::rename(name, aside.c_str()) == 0 && mkfifo(name, 0644) == 0 &&
            std::strcmp(to, "held-fifo") == 0) {
            // Kept open for as long as the process lives: a writer that never writes.
            static_cast<void>(realOpen(name, O_RDWR | O_CLOEXEC));
        }
    } else if (std::strcmp(to, "edit") == 0) {
        static const auto realOpen = Next<int (*)(const char*, int, ...)>("open");
        static const auto realPwrite = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
        const int fd = realOpen(name, O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            static_cast<void>(realPwrite(fd, "EDITED", 6, 0));
            close(fd);
        }
    }
}

int OpenAtUnlessFailing(const char* name, int directory, const char* path, int flags, mode_t mode) {
    SwapBeforeOpenAt(path, flags);
    if (OpensForWriting(flags) && ShouldFail("open")) {
        return -1;
    }
    return Next<int (*)(int, const char*, int, ...)>(name)(directory, path, flags, mode);
}

// A write to a file fails, or takes only half of what it is given; `write` does the real call
// for a given length.
template <typename Write>
ssize_t WriteUnlessFailing(int fd, size_t size, Write write) {
    if (fd > 2 && ShouldFail("write")) {
        return -1;
    }
    if (fd > 2 && size > 1 && ShouldFail("short-write")) {
        return write(size / 2);
    }
    return write(size);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    SwapBeforeOpenAt(path, flags);
    return OpenUnlessFailing("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    SwapBeforeOpenAt(path, flags);
    return OpenUnlessFailing("open64", path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return OpenAtUnlessFailing("openat", directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    return OpenAtUnlessFailing("openat64", directory, path, flags, mode);
}

ssize_t write(int fd, const void* data, size_t size) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t)>("write");
    return WriteUnlessFailing(fd, size, [&](size_t length) { return real(fd, data, length); });
}

ssize_t writev(int fd, const iovec* vectors, int count) {
    static const auto real = Next<ssize_t (*)(int, const iovec*, int)>("writev");
    const size_t first = count > 0 ? vectors[0].iov_len : 0;
    return WriteUnlessFailing(fd, first, [&](size_t length) {
        if (length == first) {
            return real(fd, vectors, count);
        }
        const iovec part = {vectors[0].iov_base, length};
        return real(fd, &part, 1);
    });
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off_t)>("pwrite");
    return WriteUnlessFailing(fd, size, [&](size_t length) { return real(fd, data, length, offset); });
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset) {
    static const auto real = Next<ssize_t (*)(int, const void*, size_t, off64_t)>("pwrite64");
    return WriteUnlessFailing(fd, size, [&](size_t length) { return real(fd, data, length, offset); });
}

ssize_t pread(int fd, void* data, size_t size, off_t offset) {
    static const auto real = Next<ssize_t (*)(int, void*, size_t, off_t)>("pread");
    return FailOrCall("pread", real, fd, data, size, offset);
}

ssize_t pread64(int fd, void* data, size_t size, off64_t offset) {
    static const auto real = Next<ssize_t (*)(int, void*, size_t, off64_t)>("pread64");
    return FailOrCall("pread", real, fd, data, size, offset);
}

int sync_file_range(int fd, off64_t offset, off64_t size, unsigned int flags) {
    static const auto real = Next<int (*)(int, off64_t, off64_t, unsigned int)>("sync_file_range");
    return FailOrCall("sync_file_range", real, fd, offset, size, flags);
}

int fsync(int fd) {
    static const auto real = Next<int (*)(int)>("fsync");
    return FailOrCall("fsync", real, fd);
}

int renameat(int fromDirectory, const char* from, int toDirectory, const char* to) {
    static const auto real = Next<int (*)(int, const char*, int, const char*)>("renameat");
    return FailOrCall("renameat", real, fromDirectory, from, toDirectory, to);
}

int fstatat(int directory, const char* path, struct stat* status, int flags) {
    static const auto real = Next<int (*)(int, const char*, struct stat*, int)>("fstatat");
    return FailOrCall("fstatat", real, directory, path, status, flags);
}

int fstatat64(int directory, const char* path, struct stat64* status, int flags) {
    static const auto real = Next<int (*)(int, const char*, struct stat64*, int)>("fstatat64");
    return FailOrCall("fstatat", real, directory, path, status, flags);
}

int unlinkat(int directory, const char* path, int flags) {
    static const auto real = Next<int (*)(int, const char*, int)>("unlinkat");
    return FailOrCall("unlinkat", real, directory, path, flags);
}

int flock(int fd, int operation) {
    static const auto real = Next<int (*)(int, int)>("flock");
    return FailOrCall("flock", real, fd, operation);
}

int fallocate(int fd, int mode, off_t offset, off_t length) {
    static const auto real = Next<int (*)(int, int, off_t, off_t)>("fallocate");
    return FailOrCall("fallocate", real, fd, mode, offset, length);
}

int fallocate64(int fd, int mode, off64_t offset, off64_t length) {
    static const auto real = Next<int (*)(int, int, off64_t, off64_t)>("fallocate64");
    return FailOrCall("fallocate", real, fd, mode, offset, length);
}

int ftruncate(int fd, off_t length) {
    static const auto real = Next<int (*)(int, off_t)>("ftruncate");
    return FailOrCall("ftruncate", real, fd, length);
}

int ftruncate64(int fd, off64_t length) {
    static const auto real = Next<int (*)(int, off64_t)>("ftruncate64");
    return FailOrCall("ftruncate", real, fd, length);
}

int fchown(int fd, uid_t owner, gid_t group) {
    static const auto real = Next<int (*)(int, uid_t, gid_t)>("fchown");
    return FailOrCall("fchown", real, fd, owner, group);
}

int fchmod(int fd, mode_t mode) {
    static const auto real = Next<int (*)(int, mode_t)>("fchmod");
    return FailOrCall("fchmod", real, fd, mode);
}

ssize_t flistxattr(int fd, char* list, size_t size) {
    static const auto real = Next<ssize_t (*)(int, char*, size_t)>("flistxattr");
    return FailOrCall("flistxattr", real, fd, list, size);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size) {
    static const auto real = Next<ssize_t (*)(int, const char*, void*, size_t)>("fgetxattr");
    return FailOrCall("fgetxattr", real, fd, name, value, size);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
    static const auto real = Next<int (*)(int, const char*, const void*, size_t, int)>("fsetxattr");
    return FailOrCall("fsetxattr", real, fd, name, value, size, flags);
}

int fremovexattr(int fd, const char* name) {
    static const auto real = Next<int (*)(int, const char*)>("fremovexattr");
    return FailOrCall("fremovexattr", real, fd, name);
}

int getentropy(void* buffer, size_t size) {
    static const auto real = Next<int (*)(void*, size_t)>("getentropy");
    return FailOrCall("getentropy", real, buffer, size);
}

}  // extern "C"
