// The text forms of a buffer: hexadecimal dumps, Base64, and the Russian letters of code
// page 866 and Windows-1251. Each encoder and decoder makes one pass over its input with
// table lookups and allocates its output once.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <tmmintrin.h>
#define QUAN_BASE64_BYTE_SHUFFLES 1
#endif

#include "quan/Buffer.h"
#include "quan/TextConverter.h"

namespace quan {

// clang-format off
const unsigned char Buffer::cChars_[132] = {
    // code page 866, lower case
    0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xF1, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF,
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xEC, 0xEB, 0xEA, 0xED, 0xEE, 0xEF,
    // code page 866, upper case
    0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0xF0, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8D, 0x8E, 0x8F,
    0x90, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9C, 0x9B, 0x9A, 0x9D, 0x9E, 0x9F,
    // Windows-1251, lower case
    0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xB8, 0xE6, 0xE7, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED, 0xEE, 0xEF,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFC, 0xFB, 0xFA, 0xFD, 0xFE, 0xFF,
    // Windows-1251, upper case
    0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xA8, 0xC6, 0xC7, 0xC8, 0xC9, 0xCA, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF,
    0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9, 0xDC, 0xDB, 0xDA, 0xDD, 0xDE, 0xDF,
};
// clang-format on

namespace {

using Table256 = std::array<unsigned char, 256>;

constexpr std::uint64_t cMax = std::numeric_limits<std::uint64_t>::max();

// ---- Output ----

/// Adds `b` to `a`, throwing ERROR_MEM when the sum cannot be a length.
std::uint64_t AddLength(std::uint64_t a, std::uint64_t b) {
    if (a > cMax - b) throw Exception(ERROR_MEM);
    return a + b;
}

std::uint64_t MultiplyLength(std::uint64_t a, std::uint64_t b) {
    if (b != 0 && a > cMax / b) throw Exception(ERROR_MEM);
    return a * b;
}

/// A string of `length` characters to be overwritten; an allocation failure is ERROR_MEM.
std::string MakeText(std::uint64_t length) {
    std::string text;
    if (length > text.max_size()) throw Exception(ERROR_MEM);
    try {
        text.resize(length);
    } catch (const std::bad_alloc&) {
        throw Exception(ERROR_MEM);
    } catch (const std::length_error&) {
        throw Exception(ERROR_MEM);
    }
    return text;
}

// ---- Hexadecimal ----

constexpr char cHexDigits[] = "0123456789ABCDEF";

/// The two digits of every byte, high half first.
constexpr std::array<char, 512> MakeHexPairs() {
    std::array<char, 512> pairs{};
    for (int byte = 0; byte < 256; ++byte) {
        pairs[2 * byte] = cHexDigits[byte >> 4];
        pairs[2 * byte + 1] = cHexDigits[byte & 0xF];
    }
    return pairs;
}
constexpr std::array<char, 512> cHexPairs = MakeHexPairs();

#if defined(__SSE2__)
/// The upper-case digit of each half-byte value in `values`.
__m128i HexDigits(__m128i values) {
    const __m128i letters =
        _mm_and_si128(_mm_cmpgt_epi8(values, _mm_set1_epi8(9)), _mm_set1_epi8('A' - '0' - 10));
    return _mm_add_epi8(_mm_add_epi8(values, _mm_set1_epi8('0')), letters);
}
#endif

char* EncodeHexRun(const unsigned char* in, std::uint64_t count, char* out) {
    std::uint64_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step in vector registers, the dump's bulk; the table does the rest.
    for (; count - i >= 16; i += 16, out += 32) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i halfMask = _mm_set1_epi8(0x0F);
        const __m128i high = HexDigits(_mm_and_si128(_mm_srli_epi16(bytes, 4), halfMask));
        const __m128i low = HexDigits(_mm_and_si128(bytes, halfMask));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(high, low));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), _mm_unpackhi_epi8(high, low));
    }
#endif
    for (; i < count; ++i, out += 2) std::memcpy(out, &cHexPairs[2 * in[i]], 2);
    return out;
}

// The value of every character to the hexadecimal decoder: a digit's value, the white
// space that it skips, or invalid. Both non-digit classes exceed 15.
constexpr unsigned char cHexSpace = 0x40;
constexpr unsigned char cHexInvalid = 0x80;

constexpr Table256 MakeHexValues() {
    Table256 values{};
    for (int c = 0; c < 256; ++c) values[c] = cHexInvalid;
    for (int digit = 0; digit < 10; ++digit) values['0' + digit] = static_cast<unsigned char>(digit);
    for (int digit = 0; digit < 6; ++digit) {
        values['A' + digit] = static_cast<unsigned char>(10 + digit);
        values['a' + digit] = static_cast<unsigned char>(10 + digit);
    }
    for (char space : {'\t', '\n', '\r', ' '}) values[static_cast<unsigned char>(space)] = cHexSpace;
    return values;
}
constexpr Table256 cHexValues = MakeHexValues();

// Whole blocks of digits without white space decode with one lookup per byte: a table
// maps every pair of characters, the first in the low half of the index, to its byte, or
// to cBadPair when either is not a digit. A block holding a bad pair is left to the exact
// reader, which also finds out where and why.
constexpr int cHexBlock = 32;
constexpr std::uint16_t cBadPair = 0x100;

std::array<std::uint16_t, 65536> MakeHexPairValues() {
    std::array<std::uint16_t, 65536> values{};
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            const unsigned high = cHexValues[first];
            const unsigned low = cHexValues[second];
            values[first | second << 8] =
                (high | low) > 0xF ? cBadPair : static_cast<std::uint16_t>(high << 4 | low);
        }
    }
    return values;
}

/// Decodes a block of cHexBlock digits into `bytes`; false when it holds anything else.
bool DecodeHexBlock(const unsigned char* text, unsigned char* bytes) {
    static const std::array<std::uint16_t, 65536> cPairValues = MakeHexPairValues();
    std::uint16_t strays = 0;
    for (int i = 0; i < cHexBlock / 2; ++i) {
        const std::uint16_t value = cPairValues[text[2 * i] | text[2 * i + 1] << 8];
        strays |= value;
        bytes[i] = static_cast<unsigned char>(value);
    }
    return (strays & cBadPair) == 0;
}

/// The hexadecimal decoder; cWrite selects filling `out` over measuring.
template <bool cWrite>
TResult DecodeHex(const char* text, std::uint64_t& size, unsigned char* out) {
    const std::size_t length = std::strlen(text);
    if (length < 2) return ERROR_DATA;
    const unsigned char* position = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* last = position + length - 1;
    const std::uint64_t limit = cWrite ? size : cMax;
    std::uint64_t count = 0;
    // A block is taken whole only when all its pairs would be: it ends at or before last.
    while (last - position >= cHexBlock - 1 && limit - count >= cHexBlock / 2) {
        // Decoded into a local array first, so that the stores cannot alias the text.
        unsigned char bytes[cHexBlock / 2];
        if (!DecodeHexBlock(position, bytes)) break;
        if (cWrite) std::memcpy(out + count, bytes, sizeof bytes);
        position += cHexBlock;
        count += cHexBlock / 2;
    }
    while (count < limit && position < last) {
        while (position < last && cHexValues[*position] == cHexSpace) ++position;
        if (position >= last) break;
        const unsigned high = cHexValues[position[0]];
        const unsigned low = cHexValues[position[1]];
        if ((high | low) > 0xF) return ERROR_DATA;
        if (cWrite) out[count] = static_cast<unsigned char>(high << 4 | low);
        position += 2;
        ++count;
    }
    // The terminating null is not white space, so this stops at the end of the text.
    while (cHexValues[*position] == cHexSpace) ++position;
    if (position <= last) return ERROR_DATA;
    size = count;
    return SUCCESS;
}

// ---- Base64 ----

constexpr char encoding[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";
constexpr signed char cPadCode = 65;

/// The two characters of every 12-bit value, so that three bytes encode in two lookups.
constexpr std::array<char, 8192> MakeBase64Pairs() {
    std::array<char, 8192> pairs{};
    for (int value = 0; value < 4096; ++value) {
        pairs[2 * value] = encoding[value >> 6];
        pairs[2 * value + 1] = encoding[value & 0x3F];
    }
    return pairs;
}
constexpr std::array<char, 8192> cBase64Pairs = MakeBase64Pairs();

constexpr std::array<signed char, 256> MakeBase64Codes() {
    std::array<signed char, 256> codes{};
    for (int c = 0; c < 256; ++c) codes[c] = -1;
    for (int value = 0; value < 64; ++value)
        codes[static_cast<unsigned char>(encoding[value])] = static_cast<signed char>(value);
    codes['='] = cPadCode;
    return codes;
}
constexpr std::array<signed char, 256> cBase64Codes = MakeBase64Codes();

// The fast path decodes a whole group by OR-ing one lookup per character position, each
// table holding the character's six bits already shifted into place. Any character that
// the fast path does not take (white space, '=', invalid) sets bit 24 instead.
constexpr std::uint32_t cNotFast = 0x01000000;

constexpr std::array<std::uint32_t, 256> MakeBase64Shifted(int shift) {
    std::array<std::uint32_t, 256> shifted{};
    for (int c = 0; c < 256; ++c) {
        const signed char code = cBase64Codes[c];
        shifted[c] = code >= 0 && code < 64 ? static_cast<std::uint32_t>(code) << shift : cNotFast;
    }
    return shifted;
}
constexpr std::array<std::uint32_t, 256> cBase64Shifted0 = MakeBase64Shifted(18);
constexpr std::array<std::uint32_t, 256> cBase64Shifted1 = MakeBase64Shifted(12);
constexpr std::array<std::uint32_t, 256> cBase64Shifted2 = MakeBase64Shifted(6);
constexpr std::array<std::uint32_t, 256> cBase64Shifted3 = MakeBase64Shifted(0);

#if defined(QUAN_BASE64_BYTE_SHUFFLES)
/// True when the processor has the byte shuffles of SSSE3 (every x86-64 processor of the
/// last fifteen years); the build itself assumes only SSE2.
bool HasByteShuffles() {
    static const bool cSupported = (__builtin_cpu_init(), __builtin_cpu_supports("ssse3") != 0);
    return cSupported;
}

/// Twelve bytes into sixteen characters per step, for as long as whole groups before `end`
/// remain and sixteen bytes may be read: each 3-byte group is spread over a 32-bit lane,
/// its four 6-bit values moved into bytes by two multiplications, and each value turned
/// into its character by adding the offset of its range of the alphabet.
__attribute__((target("ssse3"))) void EncodeBase64Blocks(const unsigned char*& in, const unsigned char* end,
                                                         std::uint64_t& readable, char*& out) {
    const __m128i spread = _mm_set_epi8(10, 11, 9, 10, 7, 8, 6, 7, 4, 5, 3, 4, 1, 2, 0, 1);
    const __m128i highBits = _mm_set1_epi32(0x0fc0fc00);
    const __m128i highShifts = _mm_set1_epi32(0x04000040);
    const __m128i lowBits = _mm_set1_epi32(0x003f03f0);
    const __m128i lowShifts = _mm_set1_epi32(0x01000010);
    // Offsets from a value to its character: index 0 for 'a'..'z', 1 to 10 for the digits,
    // 11 for '+', 12 for '/', 13 for 'A'..'Z'.
    const __m128i offsets =
        _mm_setr_epi8('a' - 26, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52, '0' - 52,
                      '0' - 52, '0' - 52, '0' - 52, '+' - 62, '/' - 63, 'A', 0, 0);
    while (end - in >= 12 && readable >= 16) {
        const __m128i lanes = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), spread);
        const __m128i values = _mm_or_si128(_mm_mulhi_epu16(_mm_and_si128(lanes, highBits), highShifts),
                                            _mm_mullo_epi16(_mm_and_si128(lanes, lowBits), lowShifts));
        __m128i range = _mm_subs_epu8(values, _mm_set1_epi8(51));
        range =
            _mm_or_si128(range, _mm_and_si128(_mm_cmpgt_epi8(_mm_set1_epi8(26), values), _mm_set1_epi8(13)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                         _mm_add_epi8(_mm_shuffle_epi8(offsets, range), values));
        in += 12;
        out += 16;
        readable -= 12;
    }
}
#endif

/// The characters of lines encoded at a time before they are copied out with separators.
constexpr std::uint64_t cBase64Batch = 16384;

/// Straight Base64 of `size` bytes, padded, without line breaks; returns the end. The
/// `readable` bytes at `in`, at least `size`, may all be read.
char* EncodeBase64Run(const unsigned char* in, std::uint64_t size, std::uint64_t readable, char* out) {
    const unsigned char* end = in + size - size % 3;
#if defined(QUAN_BASE64_BYTE_SHUFFLES)
    if (HasByteShuffles()) EncodeBase64Blocks(in, end, readable, out);
#endif
    // Two groups from one read of eight bytes (compilers make the shifts a single load
    // and byte swap); the last two bytes read belong to the next step.
    for (; end - in >= 6 && readable >= 8; in += 6, out += 8, readable -= 6) {
        std::uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) bits = bits << 8 | in[i];
        const std::uint32_t first = static_cast<std::uint32_t>(bits >> 40);
        const std::uint32_t second = static_cast<std::uint32_t>(bits >> 16) & 0xFFFFFF;
        std::memcpy(out, &cBase64Pairs[2 * (first >> 12)], 2);
        std::memcpy(out + 2, &cBase64Pairs[2 * (first & 0xFFF)], 2);
        std::memcpy(out + 4, &cBase64Pairs[2 * (second >> 12)], 2);
        std::memcpy(out + 6, &cBase64Pairs[2 * (second & 0xFFF)], 2);
    }
    for (; in != end; in += 3, out += 4) {
        const std::uint32_t group = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8 | in[2];
        std::memcpy(out, &cBase64Pairs[2 * (group >> 12)], 2);
        std::memcpy(out + 2, &cBase64Pairs[2 * (group & 0xFFF)], 2);
    }
    switch (size % 3) {
    case 1:
        std::memcpy(out, &cBase64Pairs[2 * (std::uint32_t{in[0]} << 4)], 2);
        std::memcpy(out + 2, "==", 2);
        out += 4;
        break;
    case 2: {
        const std::uint32_t group = std::uint32_t{in[0]} << 16 | std::uint32_t{in[1]} << 8;
        std::memcpy(out, &cBase64Pairs[2 * (group >> 12)], 2);
        out[2] = encoding[(group >> 6) & 0x3F];
        out[3] = '=';
        out += 4;
        break;
    }
    default:
        break;
    }
    return out;
}

/// Spreads the `encodedLength` characters standing at the end of `text` into lines: each
/// full line of `lineLength` characters is followed by `separator`. Lines move forward
/// only, so each may be moved in place.
void WrapLines(std::string& text, std::uint64_t encodedLength, std::uint64_t lineLength,
               const char* separator, std::uint64_t separatorLength) {
    char* out = &text[0];
    const char* in = out + text.size() - encodedLength;
    for (std::uint64_t left = encodedLength; left != 0;) {
        const std::uint64_t line = left < lineLength ? left : lineLength;
        std::memmove(out, in, line);
        out += line;
        in += line;
        left -= line;
        if (line == lineLength) {
            std::memcpy(out, separator, separatorLength);
            out += separatorLength;
        }
    }
}

// Whole blocks of alphabet characters decode 3 bytes a group without further checks;
// a block holding anything else is left to the exact reader.
constexpr int cBase64Block = 64;
constexpr int cBase64BlockBytes = cBase64Block / 4 * 3;

/// Decodes a block of cBase64Block alphabet characters into `bytes`; false when it holds
/// any other character.
bool DecodeBase64Block(const unsigned char* text, unsigned char* bytes) {
    std::uint32_t strays = 0;
    for (int group = 0; group < cBase64Block / 4; ++group) {
        const unsigned char* c = text + 4 * group;
        const std::uint32_t value =
            cBase64Shifted0[c[0]] | cBase64Shifted1[c[1]] | cBase64Shifted2[c[2]] | cBase64Shifted3[c[3]];
        strays |= value;
        bytes[3 * group] = static_cast<unsigned char>(value >> 16);
        bytes[3 * group + 1] = static_cast<unsigned char>(value >> 8);
        bytes[3 * group + 2] = static_cast<unsigned char>(value);
    }
    return (strays & cNotFast) == 0;
}

bool IsBase64Space(unsigned char c) { return c == '\n' || c == '\r' || c == ' '; }

/// The Base64 decoder; cWrite selects filling `out` over measuring.
template <bool cWrite>
TResult DecodeBase64(const char* text, std::uint64_t length, std::uint64_t& size, unsigned char* out) {
    const unsigned char* position = reinterpret_cast<const unsigned char*>(text);
    const unsigned char* end = position + length;
    const std::uint64_t limit = cWrite ? size : cMax;
    std::uint64_t count = 0;
    while (position != end) {
        while (end - position >= cBase64Block && limit - count >= cBase64BlockBytes) {
            // Decoded into a local array first, so that the stores cannot alias the text.
            unsigned char bytes[cBase64BlockBytes];
            if (!DecodeBase64Block(position, bytes)) break;
            if (cWrite) std::memcpy(out + count, bytes, sizeof bytes);
            position += cBase64Block;
            count += cBase64BlockBytes;
        }
        if (position == end) break;
        // Fast path: four alphabet characters, with one more character after the third so
        // that the tolerant reader would take all four as they stand, and room for three.
        if (end - position >= 4 && limit - count >= 3) {
            const std::uint32_t group = cBase64Shifted0[position[0]] | cBase64Shifted1[position[1]] |
                                        cBase64Shifted2[position[2]] | cBase64Shifted3[position[3]];
            if (group < cNotFast) {
                if (cWrite) {
                    out[count] = static_cast<unsigned char>(group >> 16);
                    out[count + 1] = static_cast<unsigned char>(group >> 8);
                    out[count + 2] = static_cast<unsigned char>(group);
                }
                count += 3;
                position += 4;
                continue;
            }
        }
        // The tolerant reader: the first three characters skip white space, and running out
        // of input while reading them drops the incomplete group.
        unsigned char taken[4];
        for (int i = 0; i < 3; ++i) {
            unsigned char c;
            do {
                c = *position++;
                if (position == end) {
                    size = count;
                    return SUCCESS;
                }
            } while (IsBase64Space(c));
            taken[i] = c;
        }
        unsigned char fourth = *position++;
        while (position != end && IsBase64Space(fourth)) fourth = *position++;
        taken[3] = fourth;

        signed char codes[4];
        for (int i = 0; i < 4; ++i) {
            codes[i] = cBase64Codes[taken[i]];
            if (codes[i] < 0) return ERROR_DATA;
        }
        if (codes[0] == cPadCode || codes[1] == cPadCode) return ERROR_DATA;
        if (codes[2] == cPadCode && codes[3] != cPadCode) return ERROR_DATA;

        const int emitted = codes[2] == cPadCode ? 1 : codes[3] == cPadCode ? 2 : 3;
        const unsigned char bytes[3] = {
            static_cast<unsigned char>(codes[0] << 2 | codes[1] >> 4),
            static_cast<unsigned char>((codes[1] & 0xF) << 4 | (codes[2] & 0x3F) >> 2),
            static_cast<unsigned char>((codes[2] & 0x3) << 6 | (codes[3] & 0x3F)),
        };
        for (int i = 0; i < emitted; ++i) {
            if (count == limit) return ERROR_SIZE;
            if (cWrite) out[count] = bytes[i];
            ++count;
        }
    }
    size = count;
    return SUCCESS;
}

// ---- Code pages 866 and Windows-1251 ----

/// Maps every byte found in `fromRows` (66 bytes of cChars_) to the byte at the same
/// position of `toRows`; every other byte to itself.
Table256 MakeLetterMap(const unsigned char* fromRows, const unsigned char* toRows) {
    Table256 map{};
    for (int byte = 0; byte < 256; ++byte) map[byte] = static_cast<unsigned char>(byte);
    // Backwards, so that the first position of a byte wins, as a forward search finds it.
    for (int k = 65; k >= 0; --k) map[fromRows[k]] = toRows[k];
    return map;
}

/// The bytes of `buffer` up to its first zero byte, each replaced through `map`.
std::string MapBytes(const Buffer& buffer, const Table256& map) {
    std::string text = MakeText(buffer.size);
    for (std::uint64_t i = 0; i < buffer.size; ++i) {
        const unsigned char byte = buffer.data[i];
        if (byte == 0) {
            text.resize(i);
            break;
        }
        text[i] = static_cast<char>(map[byte]);
    }
    return text;
}

}  // namespace

// ---- Hexadecimal ----

std::string Buffer::ToHex(std::uint64_t groupSize, std::uint64_t groupsPerLine, const char* separator) const {
    const std::uint64_t separatorLength = std::strlen(separator);
    const std::uint64_t groups = groupSize == 0 ? 0 : size / groupSize;
    const std::uint64_t lines = groupsPerLine == 0 ? 0 : groups / groupsPerLine;
    std::string text = MakeText(
        AddLength(AddLength(MultiplyLength(size, 2), groups), MultiplyLength(lines, separatorLength)));
    if (size == 0) return text;

    char* out = &text[0];
    if (groupSize == 0) {
        EncodeHexRun(data, size, out);
        return text;
    }
    const unsigned char* in = data;
    std::uint64_t groupsInLine = 0;
    for (std::uint64_t group = 0; group < groups; ++group, in += groupSize) {
        out = EncodeHexRun(in, groupSize, out);
        *out++ = ' ';
        if (groupsPerLine != 0 && ++groupsInLine == groupsPerLine) {
            std::memcpy(out, separator, separatorLength);
            out += separatorLength;
            groupsInLine = 0;
        }
    }
    EncodeHexRun(in, size - groups * groupSize, out);
    return text;
}

std::wstring Buffer::ToHexW(std::uint64_t groupSize, std::uint64_t groupsPerLine) const {
    // Hexadecimal text is plain ASCII, so the conversion cannot fail on it; should it fail
    // anyway, the caller gets the empty string.
    const std::string hex = ToHex(groupSize, groupsPerLine, "\n");
    std::wstring wide;
    static_cast<void>(TextConverter::ASCIIToWCharWithSystemLocale(hex.c_str(), wide));
    return wide;
}

TResult Buffer::FromHex(const char* text, std::uint64_t& size, unsigned char* out) {
    return out == nullptr ? DecodeHex<false>(text, size, out) : DecodeHex<true>(text, size, out);
}

TResult Buffer::FromHex(const char* text) {
    std::uint64_t length = 0;
    const TResult measured = FromHex(text, length, nullptr);
    if (measured != SUCCESS) return measured;
    if (length != size) return ERROR_SIZE;
    return FromHex(text, length, data);
}

TResult BufferDynamic::FromHex(const char* text) {
    std::uint64_t length = 0;
    const TResult measured = Buffer::FromHex(text, length, nullptr);
    if (measured != SUCCESS) return measured;
    if (length != size) {
        const TResult allocated = Alloc(length);
        if (allocated != SUCCESS) return allocated;
    }
    return Buffer::FromHex(text, length, data);
}

// ---- Base64 ----

std::string Buffer::ToBase64(std::uint64_t lineLength, const char* separator) const {
    if (separator == nullptr) separator = "";
    const std::uint64_t separatorLength = std::strlen(separator);
    const std::uint64_t encodedLength = MultiplyLength(size / 3 + (size % 3 != 0), 4);
    const std::uint64_t lines = lineLength == 0 ? 0 : encodedLength / lineLength;
    std::string text = MakeText(AddLength(encodedLength, MultiplyLength(lines, separatorLength)));
    if (size == 0) return text;

    if (lines == 0 || separatorLength == 0) {
        EncodeBase64Run(data, size, size, &text[0]);
        return text;
    }
    if (lineLength % 4 == 0) {
        // Lines of whole groups: each line is the encoding of its own bytes. Short lines are
        // encoded a batch at a time into a block that stays in the cache and copied out with
        // their separators, since encoding line by line costs more per line than the line's
        // characters; long lines are written straight into their place. The last full line
        // may end in padding.
        const std::uint64_t lineBytes = lineLength / 4 * 3;
        const std::uint64_t linesPerBatch = cBase64Batch / lineLength;
        char batch[cBase64Batch];
        const unsigned char* in = data;
        std::uint64_t left = size;
        char* out = &text[0];
        for (std::uint64_t line = 0; line < lines;) {
            const std::uint64_t batchLines = linesPerBatch == 0 ? 1 : std::min(linesPerBatch, lines - line);
            const std::uint64_t count = std::min(left, batchLines * lineBytes);
            if (linesPerBatch == 0) {
                out = EncodeBase64Run(in, count, left, out);
            } else {
                EncodeBase64Run(in, count, left, batch);
                for (std::uint64_t i = 0; i < batchLines; ++i) {
                    std::memcpy(out, batch + i * lineLength, lineLength);
                    out += lineLength;
                    if (i + 1 < batchLines) {
                        std::memcpy(out, separator, separatorLength);
                        out += separatorLength;
                    }
                }
            }
            std::memcpy(out, separator, separatorLength);
            out += separatorLength;
            in += count;
            left -= count;
            line += batchLines;
        }
        EncodeBase64Run(in, left, left, out);
        return text;
    }
    // Lines that split groups: encoded straight into the tail of the text, then moved
    // forward line by line.
    EncodeBase64Run(data, size, size, &text[text.size() - encodedLength]);
    WrapLines(text, encodedLength, lineLength, separator, separatorLength);
    return text;
}

TResult Buffer::FromBase64(const char* text, std::uint64_t length, std::uint64_t& size, unsigned char* out) {
    return out == nullptr ? DecodeBase64<false>(text, length, size, out)
                          : DecodeBase64<true>(text, length, size, out);
}

TResult Buffer::FromBase64(const char* text) { return FromBase64(text, std::strlen(text)); }

TResult Buffer::FromBase64(const char* text, std::uint64_t length) {
    std::uint64_t decodedLength = 0;
    const TResult measured = FromBase64(text, length, decodedLength, nullptr);
    if (measured != SUCCESS) return measured;
    if (decodedLength != size) return ERROR_SIZE;
    return FromBase64(text, length, decodedLength, data);
}

TResult BufferDynamic::FromBase64(const char* text, std::uint64_t length) {
    std::uint64_t decodedLength = 0;
    const TResult measured = Buffer::FromBase64(text, length, decodedLength, nullptr);
    if (measured != SUCCESS) return measured;
    const TResult allocated = Alloc(decodedLength);
    if (allocated != SUCCESS) return allocated;
    return Buffer::FromBase64(text, length, decodedLength, data);
}

signed char Buffer::GetBase64Code(char c) { return cBase64Codes[static_cast<unsigned char>(c)]; }

// ---- Code pages ----

std::string Buffer::ToDos() const {
    static const Table256 cWinToDos = MakeLetterMap(cChars_ + 66, cChars_);
    return MapBytes(*this, cWinToDos);
}

std::string Buffer::ToWin() const {
    static const Table256 cDosToWin = MakeLetterMap(cChars_, cChars_ + 66);
    return MapBytes(*this, cDosToWin);
}

}  // namespace quan
