// The driver's list as read-only bytes without copying it: the file's pages are mapped from
// the system's cache where that is possible, and loaded into memory otherwise.
#pragma once

#include <cstddef>
#include <string_view>

#include "quan/Buffer.h"
#include "quan/Exception.h"

/// The whole content of one file, readable as text while this object lives. The mapping is
/// read-only and the update never writes into the file it read (the new content goes to a
/// new file). Another program that rewrites the same file in place while it is mapped shows
/// through, and one that cuts it short ends the process with a bus error; the file itself is
/// untouched then, as the new content is not yet written. Not copyable.
class MappedFile {
public:
    MappedFile() = default;
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    /// Makes the file at `path` the text. Returns the codes of quan::BufferDynamic::Load:
    /// 110 (ERROR_FILE_OPEN) when it cannot be opened, 1117 (ERROR_IO) when its size cannot
    /// be learnt, 30 (ERROR_READ) when it cannot be read, 0x8009000E (ERROR_MEM) when memory
    /// runs out; call it once.
    TResult Load(const char* path);

    /// The file's bytes; empty for an empty file.
    std::string_view Text() const;

private:
    /// Maps the `size` bytes of the open file `fd` and makes sure that every page is in
    /// memory, so that a disk that cannot be read is found here and reported by the ordinary
    /// load rather than by a signal; false, with nothing mapped, otherwise.
    bool Map(int fd, std::size_t size);

    void* mapping_ = nullptr;
    std::size_t mappedSize_ = 0;
    /// The content when it could not be mapped.
    quan::BufferDynamic loaded_;
};
