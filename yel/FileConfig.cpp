// A configuration bound to a file: the line reader, the position-ordered writer and the
// write-back on destruction.
#include "yel/FileConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "yel/Exception.h"
#include "yel/File.h"
#include "yel/file/FileReplace.h"
#include "yel/file/System.h"
#include "yel/file/SystemError.h"

namespace yel {

namespace {

// fgets delivers a physical line in pieces of at most one byte less than this.
const int cLineBufferSize = 4095;
// The longest piece, line feed included.
const std::size_t cLongestPiece = cLineBufferSize - 1;
// The stream reads the file in blocks of this size: far fewer system calls than the
// default block of one page, for the same pieces.
const std::size_t cStreamBufferSize = 32 * 1024;

// Opens the configuration for reading without waiting for a writer: a named pipe put in
// place of the file must not hold the run for ever. A regular file reads as always; a pipe
// or device is then read as a stream, as far as a writer already there delivers it. On
// failure errno tells why.
std::FILE* OpenWithoutWaiting(const char* path) {
    System& system = CurrentSystem();
    const int fd = system.Open(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
    if (fd < 0) {
        return nullptr;
    }
    struct stat status;
    std::FILE* stream = nullptr;
    if (system.Status(fd, status) == 0 && (S_ISREG(status.st_mode) || system.SetBlocking(fd) == 0)) {
        stream = fdopen(fd, "r");
    }
    if (stream == nullptr) {
        const int reason = LastError();
        system.Close(fd);
        RestoreLastError(reason);
    }
    return stream;
}

// Throws unless every line of `header` is a comment line that the reader reads as one.
void CheckHeader(const std::string& header, const char* path) {
    std::string::size_type number = 0;
    for (std::string::size_type start = 0; start < header.size();) {
        ++number;
        const std::string::size_type end = header.find('\n', start);
        const bool commentLine =
            end != std::string::npos && header[start] == '#' &&
            (end == start + 1 || header[start + 1] != '#') && end + 1 - start <= cLongestPiece &&
            std::string_view(header).substr(start, end - start).find('\0') == std::string_view::npos;
        if (!commentLine) {
            throw Exception("FileConfig: header line " + std::to_string(number) +
                            " is not a comment line for config file " + path);
        }
        start = end + 1;
    }
}

std::string::size_type CountLines(const std::string& text) {
    return static_cast<std::string::size_type>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace

FileConfig::FileConfig(const std::string& path, bool allowMissing)
    : path(path), allowMissing(allowMissing), uncaughtExceptions_(std::uncaught_exceptions()) {
    ReadConfigFile(this->path.c_str());
    modified = false;
}

FileConfig::FileConfig(const std::string& path, int descriptor, const std::string& openFailure)
    : path(path), allowMissing(false), uncaughtExceptions_(std::uncaught_exceptions()) {
    StartReading();
    // A stream of its own over the same open file, which stays the caller's.
    const int fd = descriptor >= 0 ? CurrentSystem().Duplicate(descriptor) : -1;
    std::FILE* stream = fd >= 0 ? fdopen(fd, "r") : nullptr;
    const int reason = descriptor >= 0 ? LastError() : EBADF;
    if (stream == nullptr && fd >= 0) {
        CurrentSystem().Close(fd);
    }
    ReadStream(stream, reason, this->path.c_str(), descriptor >= 0 ? "" : openFailure);
    modified = false;
}

FileConfig::FileConfig() : allowMissing(false), uncaughtExceptions_(std::uncaught_exceptions()) {}

FileConfig::~FileConfig() noexcept(false) {
    if (path.empty()) {
        return;
    }
    const bool unwinding = std::uncaught_exceptions() > uncaughtExceptions_;
    if (incomplete) {
        // The partial map would destroy the rest of the file; the caller's changes are lost,
        // and must not be lost silently.
        if (changedSinceRead && !unwinding) {
            throw Exception("FileConfig: not written back, " + path + " was read incompletely");
        }
        return;
    }
    if (!modified) {
        return;
    }
    if (unwinding) {
        try {
            WriteConfigFile(path.c_str());
        } catch (...) {
            // A second exception leaving a destructor during unwinding would end the process;
            // the failure already on its way out is the one the caller gets to see.
        }
        return;
    }
    WriteConfigFile(path.c_str());
    modified = false;
}

void FileConfig::Reopen() {
    ReadConfigFile(path.c_str());
    modified = false;
}

void FileConfig::Reopen(const std::string& path) {
    this->path = path;
    Reopen();
}

void FileConfig::Save() {
    WriteConfigFile(path.c_str());
    modified = false;
    incomplete = false;
    changedSinceRead = false;
}

void FileConfig::SaveAs(const std::string& path) {
    this->path = path;
    Save();
}

void FileConfig::ReadConfigFile(const char* path) {
    StartReading();
    std::FILE* stream = OpenWithoutWaiting(path);
    ReadStream(stream, stream == nullptr ? LastError() : 0, path, "");
}

void FileConfig::ReadStream(std::FILE* stream, int openError, const char* path,
                            const std::string& openFailure) {
    if (stream == nullptr) {
        // Only a file that is not there may stand as an empty configuration; one that exists
        // but cannot be opened (no descriptor, a link loop) must never be written over by it.
        const int reason = openError;
        if (allowMissing && (reason == ENOENT || reason == ENOTDIR)) {
            incomplete = false;
            return;
        }
        if (allowMissing) {
            return;
        }
        throw ReasonedException(
            "FileConfig: unable to open config file " + std::string(path),
            openFailure.empty() ? DescribeSystemError(*path != '\0' ? path : "\"\"", reason) : openFailure);
    }
    // Declared before the guard, so that the stream is closed before its buffer goes.
    std::unique_ptr<char[]> streamBuffer;
    const File::Guard closer(stream);
    streamBuffer.reset(new char[cStreamBufferSize]);
    std::setvbuf(stream, streamBuffer.get(), _IOFBF, cStreamBufferSize);

    LineReader lines;
    char piece[cLineBufferSize];
    for (std::uint64_t number = 1; std::fgets(piece, cLineBufferSize, stream) != nullptr; ++number) {
        // A zero byte ends the line as delivered; the rest of the piece is lost.
        if (!lines.Add(std::string_view(piece, std::strlen(piece)), number)) {
            // The map keeps the lines before this one.
            lines.FileInto(properties);
            throw ReasonedException("FileConfig: wrong data in config file " + std::string(path) +
                                        " in line " + std::to_string(number),
                                    "line " + std::to_string(number) +
                                        " is neither blank, nor a comment, nor name=value with a name");
        }
    }
    // Read at once, before anything else can change it.
    const int readError = LastError();
    lines.FileInto(properties);
    if (std::ferror(stream)) {
        throw ReasonedException("FileConfig: error reading config file " + std::string(path),
                                DescribeSystemError("cannot read " + std::string(path), readError));
    }
    incomplete = false;
}

void FileConfig::WriteConfigFile(const char* path) {
    CheckHeader(header, path);
    // Every record is written once, by position, so that none is lost even when positions
    // repeat or leave gaps; the map's name order breaks the ties.
    std::vector<const Property*> records;
    records.reserve(properties.size());
    for (const PropertyMap::value_type& entry : properties) {
        const Refusal refusal = RefusalOf(*entry.second);
        if (refusal.reason != nullptr) {
            throw Exception("FileConfig: cannot store " + refusal.subject + " in config file " + path + ": " +
                            refusal.reason);
        }
        records.push_back(entry.second.get());
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const Property* a, const Property* b) { return a->position < b->position; });

    std::string text = header;
    // Lines are numbered as the reader numbers them, the header's included.
    std::string::size_type number = CountLines(header);
    for (const Property* record : records) {
        ++number;
        std::string line = RenderLine(*record);
        if (line.size() > cLongestPiece) {
            line = RenderShortestLine(*record);
            // The reader takes a line in pieces, so a longer line would come back as two
            // lines: the file would no longer read as it was written.
            if (line.size() > cLongestPiece + 1) {
                throw Exception("FileConfig: line " + std::to_string(number) + " too long for config file " +
                                std::string(path));
            }
            // A full piece without its line feed: the reader cuts there, and a line feed
            // would come back as a blank line of its own.
            if (line.size() == cLongestPiece + 1) {
                line.pop_back();
            }
        }
        text += line;
    }
    // The writer decides for itself whom it runs as: under root it keeps root's rules.
    FileFailure failure;
    switch (ReplaceFileContent(path, text.data(), text.size(), platform::EffectiveUser(), &failure)) {
    case EReplaceResult::Replaced:
        return;
    case EReplaceResult::CannotOpen:
        throw ReasonedException("FileConfig: unable to open config file " + std::string(path),
                                DescribeFileFailure(failure, path));
    case EReplaceResult::CannotWrite:
    case EReplaceResult::Changed:
    case EReplaceResult::Overtaken:
        break;
    }
    throw ReasonedException("FileConfig: error writing config file " + std::string(path),
                            DescribeFileFailure(failure, path));
}

}  // namespace yel
