// A configuration bound to a file: the line reader, the position-ordered writer and the
// write-back on destruction.
#include "yel/FileConfig.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "yel/Exception.h"
#include "yel/FileReplace.h"

namespace yel {

namespace {

// fgets delivers a physical line in pieces of at most one byte less than this.
const int cLineBufferSize_ = 4095;
// The stream reads the file in blocks of this size: far fewer system calls than the
// default block of one page, for the same pieces.
const std::size_t cStreamBufferSize_ = 32 * 1024;

}  // namespace

FileConfig::FileConfig(const std::string& path, bool allowMissing) : path(path), allowMissing(allowMissing) {
    ReadConfigFile(this->path.c_str());
    modified = false;
}

FileConfig::FileConfig() : allowMissing(false) {}

FileConfig::~FileConfig() noexcept(false) {
    if (!modified || incomplete || path.empty()) {
        return;
    }
    if (std::uncaught_exceptions() > 0) {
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
}

void FileConfig::SaveAs(const std::string& path) {
    this->path = path;
    Save();
}

void FileConfig::ReadConfigFile(const char* path) {
    Clear();
    // Taken before the stream is opened, so that it outlives the stream that reads into it.
    const std::unique_ptr<char[]> streamBuffer(new char[cStreamBufferSize_]);
    std::FILE* stream = std::fopen(path, "r");
    if (stream == nullptr) {
        // Only a file that is not there may stand as an empty configuration; one that exists
        // but cannot be opened (no descriptor, a link loop) must never be written over by it.
        const int reason = errno;
        if (allowMissing && (reason == ENOENT || reason == ENOTDIR)) {
            return;
        }
        incomplete = true;
        if (allowMissing) {
            return;
        }
        throw Exception("FileConfig: unable to open config file " + std::string(path));
    }
    const boost::shared_ptr<std::FILE> holder(stream, std::fclose);
    std::setvbuf(stream, streamBuffer.get(), _IOFBF, cStreamBufferSize_);

    char piece[cLineBufferSize_];
    for (std::uint64_t number = 1; std::fgets(piece, cLineBufferSize_, stream) != nullptr; ++number) {
        // A zero byte ends the line as delivered; the rest of the piece is lost.
        PropertyPtr record = InterpretLine(std::string_view(piece, std::strlen(piece)), number);
        if (!record) {
            incomplete = true;
            throw Exception("FileConfig: wrong data in config file " + std::string(path) + " in line " +
                            std::to_string(number));
        }
        FileReadRecord(std::move(record));
    }
    if (std::ferror(stream)) {
        incomplete = true;
        throw Exception("FileConfig: error reading config file " + std::string(path));
    }
}

void FileConfig::WriteConfigFile(const char* path) {
    // Every record is written once, by position, so that none is lost even when positions
    // repeat or leave gaps; the map's name order breaks the ties.
    std::vector<const Property*> records;
    records.reserve(properties.size());
    for (const PropertyMap::value_type& entry : properties) {
        CheckRecord(*entry.second);
        records.push_back(entry.second.get());
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const Property* a, const Property* b) { return a->position < b->position; });

    std::string text = header;
    std::uint64_t number = 0;
    for (const Property* record : records) {
        ++number;
        const std::string line = RenderLine(*record);
        // The reader takes a line in pieces of the line buffer's size, so a longer line
        // would come back as two lines: the file would no longer read as it was written.
        if (line.size() >= static_cast<std::size_t>(cLineBufferSize_)) {
            throw Exception("FileConfig: line " + std::to_string(number) + " too long for config file " +
                            std::string(path));
        }
        text += line;
    }
    switch (ReplaceFileContent(path, text.data(), text.size())) {
    case EReplaceResult::Replaced:
        return;
    case EReplaceResult::CannotOpen:
        throw Exception("FileConfig: unable to open config file " + std::string(path));
    case EReplaceResult::CannotWrite:
        break;
    }
    throw Exception("FileConfig: error writing config file " + std::string(path));
}

}  // namespace yel
