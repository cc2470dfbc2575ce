/*
 * Wraps stdio and POSIX calls and splits or joins paths as plain text. Both existence tests rest
 * on one stat call, so an entry that cannot be examined is neither a file nor a directory. Reading
 * helpers throw FileException, while renaming, removal and directory creation report failure
 * through their bool result. No state is kept between calls.
 */
#include "yel/File.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "yel/Exception.h"

namespace yel {

namespace {

/// The directory bit of the mode alone, not the whole type field: block devices and
/// sockets, whose type codes hold that bit, count as directories too.
const mode_t cDirectoryBit = 040000;
/// Owner and others get read, write and search, the group nothing (before the umask).
const mode_t cNewDirectoryMode = 0707;
// A longer path is not split into parents: ForceDirectories then tries a single mkdir, which also
// bounds its recursion.
const std::size_t cLongestSplitPath = 4095;

/// 1 for a directory, 0 for any other entry, -1 when the entry cannot be examined.
int DirectoryTest(const char* path) {
    struct stat status;
    if (::stat(path, &status) != 0) {
        return -1;
    }
    return (status.st_mode & cDirectoryBit) != 0 ? 1 : 0;
}

std::string Hexadecimal(TResult code) {
    // Two digits for each byte and one place for the terminating zero, so the widest value fits.
    char digits[2 * sizeof(TResult) + 1];
    std::snprintf(digits, sizeof(digits), "%lx", code);
    return digits;
}

}  // namespace

File::Guard::Guard(std::FILE* stream) : stream_(stream) {}

File::Guard::~Guard() { std::fclose(stream_); }

// Pipes and character devices pass as files; a dangling link does not, since stat follows it.
bool File::IsFileExist(const char* path) { return DirectoryTest(path) == 0; }

bool File::IsDirectoryExist(const char* path) { return DirectoryTest(path) == 1; }

bool File::IsHiddenFile(const char* name, bool /*flag*/) { return name[0] == '.'; }

bool File::IsPredefinedDirectoryName(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

std::string File::ExtractFilePath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "a/b" gives "a", but "/a" gives an empty string, as its only slash is at index 0.
    return slash == std::string::npos ? path : path.substr(0, slash);
}

std::string File::ExtractPathFromFullname(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

std::string File::MergeFilePath(const char* directory, const char* name) {
    const std::string head = directory;
    const std::string tail = name;
    if (head.empty()) {
        return tail;
    }
    if (tail.empty()) {
        return head;
    }
    const bool headSlash = head.back() == '/';
    const bool tailSlash = tail.front() == '/';
    // "a/" and "/b" give "a/b": just one of the two slashes is dropped.
    if (headSlash && tailSlash) {
        return head + tail.substr(1);
    }
    if (headSlash || tailSlash) {
        return head + tail;
    }
    return head + '/' + tail;
}

std::string File::GetFullFilePath(const std::string& path) {
    // realpath allocates a result of the length it needs: a fixed buffer shorter than the
    // system's longest path could be overrun.
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

std::int64_t File::GetFileSize(const char* path) {
    std::FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        throw FileException("Cannot open file");
    }
    // Created only after the null check, because fclose needs an open stream; it also closes the
    // stream when a throw below leaves the function.
    const Guard closer(stream);
    if (std::fseek(stream, 0, SEEK_END) != 0) {
        throw FileException("Cannot read file");
    }
    const long position = std::ftell(stream);
    if (position < 0) {
        throw FileException("Cannot read file");
    }
    return position;
}

std::uint64_t File::GetFileData(const char* path, quan::BufferDynamic& buffer) {
    if (buffer.Alloc(0) != quan::SUCCESS) {
        throw FileException("Error shrinking data buffer");
    }
    const TResult result = buffer.Load(path);
    if (result != quan::SUCCESS) {
        throw FileException("Error loading file \"" + std::string(path) + "\", code: 0x" +
                            Hexadecimal(result));
    }
    return buffer.size;
}

bool File::RenameFile(const char* oldPath, const char* newPath, bool replace) {
    // The result of unlink is ignored, so a missing newPath is no failure; rename alone decides.
    if (replace) {
        ::unlink(newPath);
    }
    return std::rename(oldPath, newPath) == 0;
}

bool File::EraseFile(const char* path) { return ::unlink(path) == 0; }

bool File::ForceDirectories(const char* path) {
    if (path == nullptr) {
        return false;
    }
    if (IsDirectoryExist(path)) {
        return true;
    }
    // Tried before any parent is looked at, so one call is enough when only the last directory is
    // missing.
    if (::mkdir(path, cNewDirectoryMode) == 0) {
        return true;
    }
    const std::string whole = path;
    const std::size_t slash = whole.rfind('/');
    // A bare name or a path such as "/a" has no parent to make, so it goes straight to the final
    // test.
    if (whole.size() <= cLongestSplitPath && slash != std::string::npos && slash > 0) {
        // With only "a" present, "a/b/c" fails above, the recursive call makes "a/b", and the
        // mkdir below then makes "a/b/c".
        if (!ForceDirectories(whole.substr(0, slash).c_str())) {
            return false;
        }
        ::mkdir(path, cNewDirectoryMode);
    }
    // Judges by what exists now, not by mkdir's result, so a directory made meanwhile by another
    // process counts as success.
    return IsDirectoryExist(path);
}

}  // namespace yel
