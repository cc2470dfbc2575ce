// Preloaded into a run of the tool, swaps or edits the file it is about to open, once, right
// before a chosen open, as another program could at that moment, so that the race tests can
// show that the update never writes through the swap. (The failing steps of a replacement
// are the failure table's, driven in-process through the file layer's seam.)
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

mode_t ModeArgument(int flags, va_list arguments) {
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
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

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    SwapBeforeOpenAt(path, flags);
    return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    SwapBeforeOpenAt(path, flags);
    return Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    SwapBeforeOpenAt(path, flags);
    return Next<int (*)(int, const char*, int, ...)>("openat")(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = ModeArgument(flags, arguments);
    va_end(arguments);
    SwapBeforeOpenAt(path, flags);
    return Next<int (*)(int, const char*, int, ...)>("openat64")(directory, path, flags, mode);
}

}  // extern "C"
