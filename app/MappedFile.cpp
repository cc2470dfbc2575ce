#include "app/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace {

#ifdef __APPLE__
using ResidencyByte = char;
#else
using ResidencyByte = unsigned char;
#endif

// True when every page of the mapping holds the file's bytes, so that touching it cannot
// end in a read error, which in a mapping would be a signal rather than a result code.
bool AllPagesResident(void* start, std::size_t size) {
    const std::size_t pageSize = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<ResidencyByte> pages((size + pageSize - 1) / pageSize);
    if (mincore(start, size, pages.data()) != 0) {
        return false;
    }
    for (const ResidencyByte page : pages) {
        if ((page & 1) == 0) {
            return false;
        }
    }
    return true;
}

// True when a file of `size` bytes fits into the machine's memory. Bringing in the pages of
// a larger one (a huge sparse file) would take minutes; the ordinary load refuses it at once.
bool FitsInMemory(std::size_t size) {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 &&
           size / static_cast<std::size_t>(pageSize) < static_cast<std::size_t>(pages);
}

}  // namespace

MappedFile::~MappedFile() {
    if (mapping_ != nullptr) {
        munmap(mapping_, mappedSize_);
    }
}

TResult MappedFile::Load(const char* path) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return quan::ERROR_FILE_OPEN;
    }
    struct stat status;
    if (fstat(fd, &status) != 0) {
        close(fd);
        return quan::ERROR_IO;
    }
    const bool mapped = status.st_size > 0 && Map(fd, static_cast<std::size_t>(status.st_size));
    close(fd);
    // An empty file, or one whose pages cannot all be mapped and brought in (a file system
    // without mappings, a failing disk), is read the ordinary way, which reports each failure
    // with its code.
    return mapped ? quan::SUCCESS : loaded_.Load(path);
}

bool MappedFile::Map(int fd, std::size_t size) {
    if (!FitsInMemory(size)) {
        return false;
    }
    int flags = MAP_PRIVATE;
#ifdef MAP_POPULATE
    // Bringing in all pages in one call costs a fraction of taking one fault per page.
    flags |= MAP_POPULATE;
#endif
    void* const mapping = mmap(nullptr, size, PROT_READ, flags, fd, 0);
    if (mapping == MAP_FAILED) {
        return false;
    }
    if (!AllPagesResident(mapping, size)) {
        munmap(mapping, size);
        return false;
    }
    mapping_ = mapping;
    mappedSize_ = size;
    return true;
}

std::string_view MappedFile::Text() const {
    if (mapping_ != nullptr) {
        return std::string_view(static_cast<const char*>(mapping_), mappedSize_);
    }
    if (loaded_.size == 0) {
        return std::string_view();
    }
    return std::string_view(reinterpret_cast<const char*>(loaded_.data), loaded_.size);
}
