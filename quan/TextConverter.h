// Text conversion between single-byte code-page text (Windows-1251), UCS-2 (little-endian
// 16-bit units), wide characters (32-bit wchar_t code points) and UTF-8: table-driven for
// the code page, through iconv for the rest.
#pragma once

#include <cstdint>
#include <string>

#include "quan/Buffer.h"
#include "quan/Exception.h"

namespace quan {

/// Static conversions only; there are no instances.
///
/// The table-driven conversions that write into a caller's array share one contract: the
/// capacity is passed in bytes through `size`. A null source sets `size` to 0 and returns
/// SUCCESS; otherwise `size` becomes the need, terminating zero unit included. A null `out`
/// only measures; a capacity below the need returns ERROR_SIZE and writes nothing;
/// otherwise the text is converted and terminated. A `length` of 0 means that the source
/// runs up to its terminating zero; a non-zero `length` counts bytes, never units.
/// Conversions from single-byte text take exactly `length` bytes, zero bytes included;
/// conversions to single-byte text stop early at a zero unit.
class TextConverter {
public:
    /// A single-byte code page: its code point table and the reverse lookup built from it.
    /// The first conversion to single-byte text (or GetChar) makes the reverse map, and in
    /// the same step tries once to make a direct index for bulk conversion; that first use
    /// must not race another, and every later one only reads. The table is read where it
    /// stands: it may change until that first use, and must not change after it, since the
    /// reverse map and the index are made only once.
    class LocaleInfo {
    public:
        /// One record of the reverse map.
        struct CharPair {
            unsigned char byte;
            std::int32_t code;
        };

        /// Describes the code page of `table` (256 code points, not owned).
        explicit LocaleInfo(const std::uint32_t* table);
        ~LocaleInfo();
        LocaleInfo(const LocaleInfo&) = delete;
        LocaleInfo& operator=(const LocaleInfo&) = delete;

        /// The byte whose code point is `c`; throws quan::Exception (NO_UNICODE_TRANSLATION)
        /// when no byte has it, or (ERROR_MEM) when the reverse map cannot be allocated.
        unsigned char GetChar(const wchar_t& c) const;
        /// The code point of byte `b` as a 16-bit unit.
        std::uint16_t GetUCS2Char(const unsigned char& b) const;
        /// Orders records by code point (signed); -1, 0 or 1.
        static int compare(const CharPair* a, const CharPair* b);

        /// A direct index over the code points below 0x10000 for bulk conversion: entry c is
        /// the byte of c, or 0 when c has none; entry 0 is always 0, so that a zero unit ends
        /// the text. Null when it could not be allocated: the conversions then look up every
        /// unit with GetChar. Makes the reverse map first if needed, and throws as GetChar does.
        const unsigned char* GetByteIndex() const;

        /// For tests of the conversions without a direct index: while set, the calling
        /// thread's tries to allocate a direct index fail as on an exhausted heap.
        static void FailIndexAllocationForTesting(bool fail);

        const std::uint32_t* const table;

    private:
        /// The 256 records sorted by code point, made on first use with the direct index.
        const CharPair* ReverseMap() const;

        mutable BufferDynamic reverseMap_;
        mutable BufferDynamic byteIndex_;
    };

    /// The direction of Convert.
    enum EDirection : int {
        EASCIIToUCS2Direction = 0,
        UCS2ToEASCIIDirection = 1,
    };

    /// Windows-1251 to Unicode; byte 0x98, undefined in the code page, maps to U+0098.
    static const std::uint32_t ciCWin1251[256];
    /// The Windows-1251 code page, and the default locale wherever a locale may be null.
    static const LocaleInfo ciLWin1251;
    static const LocaleInfo* const cpLWin1251;

    // ---- Table-driven conversions into a caller's array (see the contract above) ----

    /// Needs 2 × characters + 2 bytes.
    static TResult EASCIIToUCS2(const char* text, std::uint64_t length, char16_t* out, std::uint64_t& size,
                                const LocaleInfo& locale = *cpLWin1251);
    /// Needs 4 × characters + 4 bytes.
    static TResult EASCIIToWChar(const char* text, std::uint64_t length, wchar_t* out, std::uint64_t& size,
                                 const LocaleInfo& locale = *cpLWin1251);
    /// Needs units + 1 bytes. A unit without a byte throws quan::Exception (NO_UNICODE_TRANSLATION).
    static TResult UCS2ToEASCII(const char16_t* text, std::uint64_t length, char* out, std::uint64_t& size,
                                const LocaleInfo& locale = *cpLWin1251);
    /// Needs units + 1 bytes. A unit without a byte throws quan::Exception (NO_UNICODE_TRANSLATION).
    static TResult WCharToEASCII(const wchar_t* text, std::uint64_t length, char* out, std::uint64_t& size,
                                 const LocaleInfo& locale = *cpLWin1251);
    /// UCS2ToEASCII with the default locale.
    static TResult UCS2ToASCIIWithSystemLocale(const char16_t* text, std::uint64_t length, char* out,
                                               std::uint64_t& size);
    /// EASCIIToUCS2 or UCS2ToEASCII by `direction`; a null locale is the default. An unknown
    /// direction returns ERROR_INTERNAL and touches nothing.
    static TResult Convert(EDirection direction, const void* source, std::uint64_t length, void* out,
                           std::uint64_t& size, const LocaleInfo* locale = nullptr);
    /// As the raw Convert of the source's data and size, into a target allocated (through
    /// its Alloc) to the need; the target's size includes the terminating zero unit.
    static TResult Convert(EDirection direction, const Buffer& source, BufferDynamic& target,
                           const LocaleInfo* locale = nullptr);

    // ---- Table-driven conversions of a null-terminated text into a string ----
    // A null text gives an empty string and SUCCESS.

    /// Throws quan::Exception (ERROR_MEM) when the string cannot be allocated.
    static TResult EASCIIToUCS2(const char* text, std::u16string& ucs2String,
                                const LocaleInfo& locale = *cpLWin1251);
    /// Throws quan::Exception (ERROR_MEM) when the string cannot be allocated.
    static TResult EASCIIToWChar(const char* text, std::wstring& wideString,
                                 const LocaleInfo& locale = *cpLWin1251);
    /// Throws quan::Exception (NO_UNICODE_TRANSLATION) for a unit without a byte, after the
    /// string was already resized to the text's length.
    static TResult UCS2ToEASCII(const char16_t* text, std::string& byteString,
                                const LocaleInfo& locale = *cpLWin1251);
    /// Throws as UCS2ToEASCII.
    static TResult WCharToEASCII(const wchar_t* text, std::string& byteString,
                                 const LocaleInfo& locale = *cpLWin1251);

    // ---- Conversions through iconv ----
    // Each returns NO_UNICODE_TRANSLATION when iconv cannot be opened, refuses the text or
    // converts a character irreversibly (a substitute in its place), and ERROR_MEM when its
    // work area cannot be allocated; the caller's string or array is then left as it was.

    /// The text and its terminator as UCS-2 units, into `out` by the caller's-array
    /// contract (size in bytes). `text` must not be null.
    static TResult WCharToUCS2(const wchar_t* text, char16_t* out, std::uint64_t& size);
    /// `length` bytes of UCS-2, with trailing zero characters dropped (all but a first one).
    static TResult UCS2ToWChar(const char16_t* text, std::uint64_t length, std::wstring& wideString);
    /// Windows-1251 text up to the first zero byte. `text` must not be null.
    static TResult WCharToASCIIWithSystemLocale(const wchar_t* text, std::string& byteString);
    /// As above; a failure is thrown as quan::Exception with its code.
    static std::string WCharToASCIIWithSystemLocale(const wchar_t* text);
    /// Wide text of Windows-1251 text, up to the first zero character. `text` must not be null.
    static TResult ASCIIToWCharWithSystemLocale(const char* text, std::wstring& wideString);
    /// The UTF-8 bytes of the text, without a terminator, in `target` (allocated through
    /// its Alloc and shrunk through its Realloc). On failure the target keeps its new block.
    static TResult WCharToUTF8(const wchar_t* text, BufferDynamic& target);
    /// `length` bytes of UTF-8, with trailing zero characters dropped (all but a first one).
    static TResult UTF8ToWChar(const char* data, std::uint64_t length, std::wstring& wideString);
    /// Not provided: always ERROR_NOT_IMPLEMENTED, and nothing changes.
    static TResult UTF8ToSystemLocale(const char* data, std::uint64_t length, std::string& byteString);

    /// `text` without its leading and trailing spaces (0x20 only). `text` must not be null.
    static std::string Trim(const char* text);

    /// For tests of an iconv that substitutes what it cannot convert instead of refusing it:
    /// while set, each iconv call of the calling thread that succeeds reports one character
    /// converted irreversibly, as such an iconv does.
    static void ReportIconvSubstitutionForTesting(bool substitute);

    TextConverter() = delete;
};

}  // namespace quan
