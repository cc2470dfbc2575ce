// The byte buffers themselves; their text encodings live in BufferEncoding.cpp.
#include "quan/Buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quan {

namespace {

// An open stdio stream, closed on every way out; a caller that must know whether the close
// succeeded takes the stream back with release() and closes it itself.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using OpenFile = std::unique_ptr<std::FILE, FileCloser>;

/// The size of the bytes to copy from `other`; a counting view (no data, a size) has none to
/// copy from and is refused before anything is allocated.
std::uint64_t SizeToCopy(const Buffer& other) {
    if (other.data == nullptr && other.size != 0) throw Exception(ERROR_PARAM);
    return other.size;
}

}  // namespace

// ---- Buffer ----

Buffer::Buffer() : data(nullptr), size(0) {}

Buffer::Buffer(unsigned char* data, std::uint64_t size) : data(data), size(size) {}

Buffer::~Buffer() = default;

TResult Buffer::Set(std::uint64_t size, const void* source) {
    if (size != this->size) return ERROR_SIZE;
    // A counting view (no data, a size) has no bytes to copy from.
    if (source == nullptr && size != 0) return ERROR_PARAM;
    if (size != 0) std::memmove(data, source, size);
    return SUCCESS;
}

TResult Buffer::Save(const char* path) const {
    OpenFile file(quan::fopen(path, "wb"));
    if (!file) return ERROR_WRITE;
    const bool written = size == 0 || std::fwrite(data, size, 1, file.get()) == 1;
    // Buffered bytes reach the disk only when the stream is closed, so a full disk or a
    // file-size limit may first show here.
    const bool closed = std::fclose(file.release()) == 0;
    return written && closed ? SUCCESS : ERROR_WRITE;
}

void Buffer::FillRand() {
    for (std::uint64_t i = 0; i < size; ++i) data[i] = static_cast<unsigned char>(std::rand() & 0xFF);
}

void Buffer::Wipe(std::uint64_t size, void* pointer) {
    // Written through a volatile pointer so that the compiler keeps every pass.
    volatile unsigned char* bytes = static_cast<unsigned char*>(pointer);
    for (unsigned char pattern : {0x00, 0xFF, 0xAA}) {
        for (std::uint64_t i = 0; i < size; ++i) bytes[i] = pattern;
    }
}

void Buffer::Reverse(void* pointer, std::uint64_t size) {
    unsigned char* bytes = static_cast<unsigned char*>(pointer);
    if (size > 1) std::reverse(bytes, bytes + size);
}

// ---- BufferDynamic ----
// A zero-length block is never held: asking for 0 bytes empties the buffer, so that data
// is null exactly when the buffer is empty and malloc(0) never reads as a failure.

BufferDynamic::BufferDynamic() = default;

BufferDynamic::BufferDynamic(std::uint64_t size) {
    if (size == 0) return;
    data = static_cast<unsigned char*>(std::malloc(size));
    if (data == nullptr) throw Exception(ERROR_MEM);
    this->size = size;
}

BufferDynamic::BufferDynamic(const Buffer& other) : BufferDynamic(SizeToCopy(other)) {
    if (size != 0) std::memcpy(data, other.data, size);
}

BufferDynamic::BufferDynamic(const BufferDynamic& other) : BufferDynamic(static_cast<const Buffer&>(other)) {}

BufferDynamic::~BufferDynamic() { std::free(data); }

TResult BufferDynamic::Set(std::uint64_t size, const void* source) {
    // Refused before the block is replaced, so that the buffer keeps its bytes.
    if (source == nullptr && size != 0) return ERROR_PARAM;
    if (size != this->size) {
        const TResult result = Alloc(size);
        if (result != SUCCESS) return result;
    }
    return Buffer::Set(size, source);
}

TResult BufferDynamic::Set(const std::string& text) { return Set(text.size(), text.data()); }

TResult BufferDynamic::Alloc(std::uint64_t size) {
    if (size == 0) {
        Destroy();
        return SUCCESS;
    }
    unsigned char* block = static_cast<unsigned char*>(std::malloc(size));
    if (block == nullptr) return ERROR_MEM;
    Destroy();
    data = block;
    this->size = size;
    return SUCCESS;
}

TResult BufferDynamic::Realloc(std::uint64_t size) {
    if (size == 0) {
        Destroy();
        return SUCCESS;
    }
    if (size == this->size) return SUCCESS;
    unsigned char* block = static_cast<unsigned char*>(std::realloc(data, size));
    if (block == nullptr) return ERROR_MEM;
    data = block;
    this->size = size;
    return SUCCESS;
}

void BufferDynamic::Destroy() {
    std::free(data);
    data = nullptr;
    size = 0;
}

unsigned char* BufferDynamic::Detach() {
    unsigned char* block = data;
    data = nullptr;
    size = 0;
    return block;
}

BufferDynamic& BufferDynamic::operator=(const Buffer& other) {
    const TResult result = Set(other.size, other.data);
    if (result != SUCCESS) throw Exception(result);
    return *this;
}

BufferDynamic& BufferDynamic::operator=(const BufferDynamic& other) {
    return *this = static_cast<const Buffer&>(other);
}

TResult BufferDynamic::Load(const char* path) {
    const OpenFile file(quan::fopen(path, "rb"));
    if (!file) return ERROR_FILE_OPEN;
    if (std::fseek(file.get(), 0, SEEK_END) != 0) return ERROR_IO;
    const long length = std::ftell(file.get());
    // A stream without a position (ftell fails) has no length to read.
    if (length < 0) return ERROR_IO;
    if (length == 0) {
        Destroy();
        return SUCCESS;
    }
    if (std::fseek(file.get(), 0, SEEK_SET) != 0) return ERROR_IO;
    const TResult result = Alloc(static_cast<std::uint64_t>(length));
    if (result != SUCCESS) return result;
    return std::fread(data, size, 1, file.get()) == 1 ? SUCCESS : ERROR_READ;
}

TResult BufferDynamic::AppendBuffer(const Buffer& other) {
    // A counting view (no data, a size) has no bytes to append; copying from it would read
    // through a null pointer.
    if (other.data == nullptr && other.size != 0) return ERROR_PARAM;
    const std::uint64_t oldSize = size;
    const std::uint64_t appendedSize = other.size;
    // The appended bytes may lie in this very block (the buffer itself, or a view into it),
    // which Realloc may move; they are then found again by their offset.
    const bool fromOwnBlock =
        other.data != nullptr && data != nullptr && other.data >= data && other.data < data + oldSize;
    const std::uint64_t ownOffset = fromOwnBlock ? static_cast<std::uint64_t>(other.data - data) : 0;
    const TResult result = Realloc(oldSize + appendedSize);
    if (result != SUCCESS) return result;
    const unsigned char* source = fromOwnBlock ? data + ownOffset : other.data;
    BufferShifting cursor(*this);
    const TResult shifted = cursor.Shift(oldSize);
    if (shifted != SUCCESS) return shifted;
    return cursor.SetBufferAndShift(appendedSize, source);
}

// ---- BufferShifting ----

BufferShifting::BufferShifting(const Buffer& view) : Buffer(view.data, view.size) {}

TResult BufferShifting::Shift(std::uint64_t n) {
    if (n > size) return ERROR_SIZE;
    size -= n;
    if (data != nullptr) data += n;
    return SUCCESS;
}

TResult BufferShifting::GetAndShift(std::uint64_t n, void* destination) {
    if (n > size) return ERROR_SIZE;
    if (data != nullptr && n != 0) std::memcpy(destination, data, n);
    return Shift(n);
}

TResult BufferShifting::SetBufferAndShift(std::uint64_t n, const void* source) {
    if (n > size) return ERROR_SIZE;
    // A counting source (no data, a size) has no bytes to copy; a counting cursor only
    // measures and takes it.
    if (data != nullptr && source == nullptr && n != 0) return ERROR_PARAM;
    if (data != nullptr && n != 0) std::memcpy(data, source, n);
    return Shift(n);
}

TResult BufferShifting::SetBufferAndShift(const Buffer& source) {
    return SetBufferAndShift(source.size, source.data);
}

TResult BufferShifting::SetStringAndShift(const char* text) {
    return SetBufferAndShift(std::strlen(text), text);
}

// ---- Wrappers over the C library ----

int strcmp(const char* a, const char* b) { return std::strcmp(a, b); }

char* strcpy(char* destination, const char* source) { return std::strcpy(destination, source); }

const char* strstr(const char* haystack, const char* needle) { return std::strstr(haystack, needle); }

std::size_t strlen(const char* text) { return std::strlen(text); }

int stoi(const char* text) { return std::atoi(text); }

std::FILE* fopen(const char* path, const char* mode) { return std::fopen(path, mode); }

}  // namespace quan
