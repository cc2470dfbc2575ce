// Byte buffers: a view of bytes (Buffer), an owning heap block (BufferDynamic) and a
// cursor that walks a view (BufferShifting); with their hexadecimal and Base64 encodings
// and thin wrappers over the C library's string and file functions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "quan/Exception.h"

namespace quan {

/// A view of bytes that it does not own. Routines return a result code and leave the
/// view as their contract states for that code.
class Buffer {
public:
    /// The empty view (null, 0).
    Buffer();
    /// A view of `size` bytes at `data`.
    Buffer(unsigned char* data, std::uint64_t size);
    virtual ~Buffer();

    /// Copies `size` bytes from `source` (overlap-safe); ERROR_SIZE and no copy when `size`
    /// differs from this buffer's size.
    virtual TResult Set(std::uint64_t size, const void* source);
    /// Decodes hexadecimal `text` into the bytes; ERROR_DATA for malformed text, ERROR_SIZE
    /// when the decoded length differs from the size. Nothing is written on failure.
    virtual TResult FromHex(const char* text);
    /// FromBase64(text, length of text), through the virtual table.
    virtual TResult FromBase64(const char* text);
    /// Decodes `length` characters of Base64 into the bytes; ERROR_DATA or ERROR_SIZE as
    /// FromHex. Nothing is written on failure.
    virtual TResult FromBase64(const char* text, std::uint64_t length);

    /// Writes the bytes to `path`, creating or truncating it; ERROR_WRITE on any failure.
    TResult Save(const char* path) const;
    /// Sets every byte to the low 8 bits of one rand() call each; does not seed.
    void FillRand();
    /// Overwrites `size` bytes at `pointer` with 0x00, 0xFF and then 0xAA.
    static void Wipe(std::uint64_t size, void* pointer);
    /// Reverses the order of `size` bytes at `pointer` in place.
    static void Reverse(void* pointer, std::uint64_t size);

    /// Upper-case hexadecimal, a space after every `groupSize` bytes (0: no spaces) and
    /// `separator` after every `groupsPerLine` groups (0: none). `separator` must not be null.
    /// Throws quan::Exception (ERROR_MEM) when the work area cannot be allocated.
    std::string ToHex(std::uint64_t groupSize, std::uint64_t groupsPerLine, const char* separator) const;
    /// ToHex(groupSize, groupsPerLine, "\n") as wide characters; empty when conversion fails.
    std::wstring ToHexW(std::uint64_t groupSize, std::uint64_t groupsPerLine) const;
    /// The hexadecimal decoder, measure-then-fill: with a null `out` sets `size` to the
    /// decoded length; otherwise writes at most `size` bytes as it goes and sets `size` to
    /// the count. `size` changes only on success.
    static TResult FromHex(const char* text, std::uint64_t& size, unsigned char* out);
    /// Base64 with `separator` after every `lineLength` characters (0: no line breaks; a
    /// null separator is the empty one). Throws quan::Exception (ERROR_MEM).
    std::string ToBase64(std::uint64_t lineLength, const char* separator) const;
    /// The Base64 decoder over `length` characters of `text`, measure-then-fill as FromHex;
    /// with a non-null `out`, more output than `size` bytes is ERROR_SIZE.
    static TResult FromBase64(const char* text, std::uint64_t length, std::uint64_t& size,
                              unsigned char* out);
    /// The value of a Base64 character: 0..63, 65 for '=', -1 for any other character.
    static signed char GetBase64Code(char c);
    /// The bytes with Windows-1251 Russian letters turned into code page 866, up to the
    /// first zero byte. Throws quan::Exception (ERROR_MEM).
    std::string ToDos() const;
    /// The bytes with code page 866 Russian letters turned into Windows-1251, up to the
    /// first zero byte. Throws quan::Exception (ERROR_MEM).
    std::string ToWin() const;

    /// The 33 Russian letters in four rows: code page 866 lower and upper case, then
    /// Windows-1251 lower and upper case.
    static const unsigned char cChars_[132];

    unsigned char* data;
    std::uint64_t size;
};

/// A buffer that owns its bytes: one block from malloc/realloc, released with free.
/// data is null exactly when the buffer holds no block; size is the block's length.
class BufferDynamic : public Buffer {
public:
    BufferDynamic();
    /// Allocates `size` bytes; throws quan::Exception (ERROR_MEM) when that fails.
    explicit BufferDynamic(std::uint64_t size);
    /// Copies the other's bytes; throws quan::Exception (ERROR_MEM) when that fails.
    BufferDynamic(const Buffer& other);
    BufferDynamic(const BufferDynamic& other);
    ~BufferDynamic() override;

    using Buffer::Set;
    /// Reallocates with Alloc when the size differs, then copies. When the size changes,
    /// `source` must not point into this buffer's own block.
    TResult Set(std::uint64_t size, const void* source) override;
    /// Set(length, characters) of `text`; no terminating null.
    TResult Set(const std::string& text);

    using Buffer::FromHex;
    /// Measures, reallocates when the decoded length differs, then decodes.
    TResult FromHex(const char* text) override;
    using Buffer::FromBase64;
    /// Measures, always takes a fresh block of the decoded length, then decodes.
    TResult FromBase64(const char* text, std::uint64_t length) override;

    /// Replaces the block by a new one of `size` bytes (contents unspecified); ERROR_MEM
    /// keeps the old block and its bytes.
    virtual TResult Alloc(std::uint64_t size);
    /// Resizes keeping the common prefix; 0 empties the buffer. ERROR_MEM keeps the old block.
    virtual TResult Realloc(std::uint64_t size);
    /// Frees the block: (null, 0).
    virtual void Destroy();
    /// Hands the block to the caller, who releases it with free; leaves (null, 0).
    unsigned char* Detach();

    /// Set(other's size, other's data); a failure is thrown as quan::Exception.
    BufferDynamic& operator=(const Buffer& other);
    BufferDynamic& operator=(const BufferDynamic& other);

    /// Replaces the contents with the whole file at `path`: ERROR_FILE_OPEN, ERROR_IO
    /// (seek), ERROR_MEM or ERROR_READ. An empty file leaves the buffer empty.
    TResult Load(const char* path);
    /// Appends the other's bytes.
    TResult AppendBuffer(const Buffer& other);
};

/// A cursor over a view: every step advances data (unless it is null) and lowers size.
/// With a null data pointer the steps only count, so a sequence can be measured first.
class BufferShifting : public Buffer {
public:
    explicit BufferShifting(const Buffer& view);

    /// Skips `n` bytes; ERROR_SIZE and no change when fewer remain.
    TResult Shift(std::uint64_t n);
    /// Copies `n` bytes out to `destination`, then shifts.
    TResult GetAndShift(std::uint64_t n, void* destination);
    /// Copies `n` bytes in from `source`, then shifts; ERROR_SIZE when fewer than `n` remain.
    /// A null `source` with `n` above 0 has nothing to copy: a cursor with data returns
    /// ERROR_PARAM and changes nothing, a counting cursor counts as ever.
    TResult SetBufferAndShift(std::uint64_t n, const void* source);
    /// SetBufferAndShift(source's size, source's data).
    TResult SetBufferAndShift(const Buffer& source);
    /// Copies the characters of `text` in, without its terminating null, then shifts.
    TResult SetStringAndShift(const char* text);
};

int strcmp(const char* a, const char* b);
char* strcpy(char* destination, const char* source);
const char* strstr(const char* haystack, const char* needle);
std::size_t strlen(const char* text);
int stoi(const char* text);
std::FILE* fopen(const char* path, const char* mode);

}  // namespace quan
