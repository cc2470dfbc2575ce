/*
 * Tests the conversions of TextConverter between bytes, UCS-2, UTF-8 and wide text against a
 * second source of truth: the platform's iconv, a round trip, or bytes written out by hand. The
 * table-driven conversions come first, as single lookups, into arrays and into strings, then those
 * through iconv, and last Trim. Outputs are often filled with a marker such as 'x', 0x7777 or
 * "old" beforehand, so that a write where none is due shows up. Several tests reuse the size left
 * by the previous call as the capacity of the next, so the order of calls within a test matters.
 * Two tests switch on a per-thread failure flag and must switch it off again, because later tests
 * run on the same thread.
 */
#include "quan/TextConverter.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>

namespace quan {
namespace {

using TC = TextConverter;

// The code point that the platform's iconv gives for one Windows-1251 byte, or -1; a byte
// that it converts irreversibly (into a substitute) gives -1 too.
long IconvCodePoint(unsigned char byte) {
    iconv_t descriptor = iconv_open("WCHAR_T", "WINDOWS-1251");
    if (descriptor == reinterpret_cast<iconv_t>(-1)) return -1;
    char in[1] = {static_cast<char>(byte)};
    wchar_t out[2] = {};
    char* inPointer = in;
    char* outPointer = reinterpret_cast<char*>(out);
    std::size_t inLeft = 1;
    std::size_t outLeft = sizeof(out);
    // Comparing with 0 turns away both a refusal, (size_t)-1, and a positive count of irreversible
    // conversions.
    const bool converted = iconv(descriptor, &inPointer, &inLeft, &outPointer, &outLeft) == 0;
    iconv_close(descriptor);
    // There is room for two wide characters, 8 bytes, so exactly 4 must be left over. A byte that
    // gave no character or two would leave 8 or 0 and count as a failure.
    return converted && outLeft == sizeof(out) - sizeof(wchar_t) ? static_cast<long>(out[0]) : -1;
}

// Takes the length from the list, so zero bytes inside or at the end are kept; a string built from
// a plain literal would end at the first one.
std::string Bytes(std::initializer_list<unsigned char> bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// "Привет" in Windows-1251 and as wide text.
const std::string cPrivetBytes = Bytes({0xCF, 0xF0, 0xE8, 0xE2, 0xE5, 0xF2});
const std::wstring cPrivetWide = L"\x041F\x0440\x0438\x0432\x0435\x0442";

// ---- The Windows-1251 table and its lookups ----

TEST(TextConverterWin1251, TableMatchesPlatformIconvForEveryDefinedByte) {
    for (unsigned b = 0; b < 256; ++b) {
        // Windows-1251 assigns no character to 0x98, so iconv has nothing to compare with. The
        // table maps the byte to code point 0x98, which is checked separately after the loop.
        if (b == 0x98) continue;
        EXPECT_EQ(IconvCodePoint(static_cast<unsigned char>(b)), static_cast<long>(TC::ciCWin1251[b]))
            << "byte 0x" << std::hex << b;
    }
    EXPECT_EQ(0x0098u, TC::ciCWin1251[0x98]);
}

TEST(TextConverterWin1251, EveryByteRoundTripsThroughTheTable) {
    std::string all;
    // Starts at 1 because the conversions into strings measure their source up to the first zero.
    // Byte b therefore sits at position b - 1 in all, wide and ucs2.
    for (unsigned b = 1; b < 256; ++b) all += static_cast<char>(b);

    std::wstring wide;
    ASSERT_EQ(SUCCESS, TC::EASCIIToWChar(all.c_str(), wide));
    std::u16string ucs2;
    ASSERT_EQ(SUCCESS, TC::EASCIIToUCS2(all.c_str(), ucs2));
    ASSERT_EQ(all.size(), wide.size());
    ASSERT_EQ(all.size(), ucs2.size());
    for (unsigned b = 1; b < 256; ++b) {
        EXPECT_EQ(TC::ciCWin1251[b], static_cast<std::uint32_t>(wide[b - 1])) << "byte 0x" << std::hex << b;
        EXPECT_EQ(TC::ciCWin1251[b], static_cast<std::uint32_t>(ucs2[b - 1])) << "byte 0x" << std::hex << b;
    }

    std::string fromWide;
    ASSERT_EQ(SUCCESS, TC::WCharToEASCII(wide.c_str(), fromWide));
    EXPECT_EQ(all, fromWide);
    std::string fromUCS2;
    ASSERT_EQ(SUCCESS, TC::UCS2ToEASCII(ucs2.c_str(), fromUCS2));
    EXPECT_EQ(all, fromUCS2);

    // The single lookups know no terminator, so byte 0 can be included here.
    for (unsigned b = 0; b < 256; ++b) {
        const wchar_t c = static_cast<wchar_t>(TC::ciCWin1251[b]);
        EXPECT_EQ(b, TC::ciLWin1251.GetChar(c));
        EXPECT_EQ(TC::ciCWin1251[b], TC::ciLWin1251.GetUCS2Char(static_cast<unsigned char>(b)));
    }
}

TEST(TextConverterWin1251, CodePointsWithoutAByteThrowNoUnicodeTranslation) {
    EXPECT_EQ(0x88, TC::ciLWin1251.GetChar(L'\x20AC'));
    // The values leave the fast path in different ways. 0x4E00 and 0x0100 lie inside the index but
    // have a zero entry. 0x10410 masked to 16 bits is 0x0410, which does have a byte, so only the
    // range test keeps it from being converted as that letter. -1 becomes 0xFFFFFFFF as an
    // unsigned value and fails the same range test.
    for (wchar_t c : {wchar_t(0x4E00), wchar_t(0x0100), wchar_t(0x10410), wchar_t(-1)}) {
        try {
            TC::ciLWin1251.GetChar(c);
            ADD_FAILURE() << "no exception for U+" << std::hex << c;
        } catch (const Exception& e) {
            EXPECT_EQ(NO_UNICODE_TRANSLATION, e.code);
        }
        // The leading 'a' converts, so the exception comes in the middle of a text. The need is 2
        // + 1 = 3 bytes, exactly the size of out, so the call gets past the capacity check and
        // reaches the bad unit.
        const wchar_t text[] = {L'a', c, 0};
        char out[3];
        std::uint64_t size = sizeof(out);
        try {
            TC::WCharToEASCII(text, 0, out, size);
            ADD_FAILURE() << "no exception for U+" << std::hex << c;
        } catch (const Exception& e) {
            EXPECT_EQ(NO_UNICODE_TRANSLATION, e.code);
        }
    }
}

TEST(TextConverterWin1251, CompareOrdersBySignedCodeOnly) {
    using Pair = TC::LocaleInfo::CharPair;
    // The members are byte, then code. low has the larger byte but the smaller code, and as an
    // unsigned number its -1 would sort last; sameAsHigh differs from high in its byte alone. The
    // sort and the binary search both rely on this order.
    const Pair low{9, -1}, high{1, 1}, sameAsHigh{2, 1};
    EXPECT_EQ(-1, TC::LocaleInfo::compare(&low, &high));
    EXPECT_EQ(1, TC::LocaleInfo::compare(&high, &low));
    EXPECT_EQ(0, TC::LocaleInfo::compare(&high, &sameAsHigh));
}

// The bulk conversions use a fast index; a table whose bytes reach above the indexed range or
// do not map to themselves must still convert exactly as GetChar says.
TEST(TextConverterWin1251, BulkConversionAgreesWithGetCharForAnyTable) {
    static std::uint32_t table[256];
    // Bytes below 0x80 get codes inside the index, from 0x100 up, and the others get codes above
    // its limit of 0x10000.
    for (unsigned b = 0; b < 256; ++b) table[b] = b < 0x80 ? 0x100 + b : 0x1F000 + b;
    // In the index a stored byte 0 looks the same as "no byte", so code point 0x50 can be found
    // through GetChar alone.
    table[0] = 0x50;
    const TC::LocaleInfo locale(table);

    // 0x141 is found in the index as byte 0x41. 0x1F0C1 is out of the index's range, and 0x50 has
    // a zero entry there, so both go to GetChar and give 0xC1 and 0x00. The fourth byte expected
    // below is the terminator.
    const wchar_t text[] = {0x141, 0x1F0C1, 0x50, 0};
    char out[4];
    std::uint64_t size = sizeof(out);
    ASSERT_EQ(SUCCESS, TC::WCharToEASCII(text, 0, out, size, locale));
    EXPECT_EQ(Bytes({0x41, 0xC1, 0x00, 0x00}), std::string(out, 4));

    // This table gives no byte the code point 0x41. The way back to bytes goes by the table alone
    // and makes no exception for ASCII.
    const wchar_t unmapped[] = {0x41, 0};
    EXPECT_THROW(TC::WCharToEASCII(unmapped, 0, out, size, locale), Exception);
}

// The conversions from bytes read the table itself, so that they agree with GetUCS2Char
// about a table that its owner filled in after making the locale.
TEST(TextConverterWin1251, ConversionsFromBytesReadTheTableAsItStands) {
    static std::uint32_t table[256];
    // The constructor stores just the pointer. The reverse map is a sorted copy of the table made
    // at the first conversion to bytes, so the table has to be complete before that; if the map
    // were made here, every record would hold code 0.
    const TC::LocaleInfo locale(table);
    std::copy(TC::ciCWin1251, TC::ciCWin1251 + 256, table);
    table[0xC0] = 0x0500;
    // With this entry the table no longer maps ASCII to itself, so the conversion takes its masked
    // loop. For 0x41 the top bit is 0, the mask is 0, and the byte's own value is used in place of
    // 0x0100.
    table[0x41] = 0x0100;  // a byte below 0x80 stands for itself all the same

    std::u16string ucs2;
    ASSERT_EQ(SUCCESS, TC::EASCIIToUCS2("\xC0\x41", ucs2, locale));
    EXPECT_EQ(std::u16string(u"\x0500\x0041"), ucs2);
    // Compared for the byte above 0x7F only: GetUCS2Char reads the table with no exception for
    // ASCII and would give 0x0100 for 0x41.
    EXPECT_EQ(locale.GetUCS2Char(0xC0), ucs2[0]);
    wchar_t wide[3];
    std::uint64_t size = sizeof(wide);
    ASSERT_EQ(SUCCESS, TC::EASCIIToWChar("\xC0\x41", 2, wide, size, locale));
    EXPECT_EQ(std::wstring(L"\x0500\x0041"), std::wstring(wide));

    std::string bytes;
    // The first conversion to bytes with this locale, so the reverse map is made here and already
    // holds 0x0500 for byte 0xC0.
    ASSERT_EQ(SUCCESS, TC::WCharToEASCII(L"\x0500", bytes, locale));
    EXPECT_EQ(Bytes({0xC0}), bytes);
}

// The first conversion to bytes makes the reverse map and tries the direct index with it.
// Without the index (its allocation failed) every conversion still gives GetChar's bytes,
// and after that first step conversions on several threads at once only read.
TEST(TextConverterWin1251, BulkConversionsWithAndWithoutTheIndexOnTwoThreads) {
    std::wstring text;
    std::string expected;
    for (int round = 0; round < 64; ++round) {
        for (unsigned b = 1; b < 256; ++b) {
            text += static_cast<wchar_t>(TC::ciCWin1251[b]);
            expected += static_cast<char>(b);
        }
    }
    for (const bool indexFails : {false, true}) {
        // A new locale for each case, since the index is tried once in a locale's life, together
        // with its reverse map.
        const TC::LocaleInfo locale(TC::ciCWin1251);
        std::string first;
        TC::LocaleInfo::FailIndexAllocationForTesting(indexFails);
        const TResult result = TC::WCharToEASCII(text.c_str(), first, locale);
        // Reset before the assertion, which would leave the test on failure with the flag still
        // set for later tests on this thread.
        TC::LocaleInfo::FailIndexAllocationForTesting(false);
        ASSERT_EQ(SUCCESS, result) << "index fails: " << indexFails;
        EXPECT_EQ(expected, first) << "index fails: " << indexFails;
        // GetByteIndex runs with the flag already off. A null here therefore also shows that a
        // failed index is not tried again.
        EXPECT_EQ(indexFails, locale.GetByteIndex() == nullptr);

        std::string converted[2];
        std::u16string ucs2[2];
        // Each thread writes to its own element n, and the results are examined after both have
        // been joined. The locale is the one object they share; its reverse map is filled without
        // a lock, which is why the conversion above has to come first.
        auto convert = [&](int n) {
            TC::WCharToEASCII(text.c_str(), converted[n], locale);
            TC::EASCIIToUCS2(converted[n].c_str(), ucs2[n], locale);
        };
        std::thread one(convert, 0);
        std::thread two(convert, 1);
        one.join();
        two.join();
        for (int n = 0; n < 2; ++n) {
            EXPECT_EQ(expected, converted[n]) << "index fails: " << indexFails;
            EXPECT_EQ(text.size(), ucs2[n].size()) << "index fails: " << indexFails;
        }

        const wchar_t stops[] = {L'\x0431', 0, L'\x0431'};
        char out[4] = {'x', 'x', 'x', 'x'};
        std::uint64_t size = sizeof(out);
        // The length is in bytes: 12 / 4 = 3 units, so 4 bytes are needed. Conversion ends at the
        // zero unit, the terminator goes to out[1], and the last two bytes keep their 'x'.
        ASSERT_EQ(SUCCESS, TC::WCharToEASCII(stops, sizeof(stops), out, size, locale));
        EXPECT_EQ(std::string("\xE1\0xx", 4), std::string(out, 4)) << "index fails: " << indexFails;
        try {
            TC::WCharToEASCII(L"a\x4E00", 0, out, size, locale);
            ADD_FAILURE() << "no exception; index fails: " << indexFails;
        } catch (const Exception& e) {
            EXPECT_EQ(NO_UNICODE_TRANSLATION, e.code) << "index fails: " << indexFails;
        }
    }
}

// ---- Table-driven conversions into a caller's array ----

TEST(TextConverterArray, MeasuresRefusesTooSmallAndFills) {
    const std::string text = Bytes({0x41, 0xE1});
    std::uint64_t size = 0;
    // Length 0 means that the text is measured up to its terminator, and a null output asks for
    // the size alone: (2 + 1) units of 2 bytes are 6.
    EXPECT_EQ(SUCCESS, TC::EASCIIToUCS2(text.c_str(), 0, nullptr, size));
    EXPECT_EQ(6u, size);

    char16_t out[3] = {0x7777, 0x7777, 0x7777};
    // size goes in as the capacity in bytes and comes back as the need, even on refusal. 5 is one
    // byte short, and nothing may be written then, not even the part that would fit.
    size = 5;
    EXPECT_EQ(ERROR_SIZE, TC::EASCIIToUCS2(text.c_str(), 0, out, size));
    EXPECT_EQ(6u, size);
    EXPECT_EQ(0x7777, out[0]);

    size = 6;
    EXPECT_EQ(SUCCESS, TC::EASCIIToUCS2(text.c_str(), 0, out, size));
    EXPECT_EQ(std::u16string(u"\x0041\x0431", 3), std::u16string(out, 3));

    const char16_t ucs2[] = u"\x0041\x0431";
    char bytes[3] = {'x', 'x', 'x'};
    size = 2;
    EXPECT_EQ(ERROR_SIZE, TC::UCS2ToASCIIWithSystemLocale(ucs2, 0, bytes, size));
    EXPECT_EQ(3u, size);
    EXPECT_EQ('x', bytes[0]);
    // size already holds the 3 bytes reported by the refusal, so a caller can repeat the call with
    // it directly.
    EXPECT_EQ(SUCCESS, TC::UCS2ToASCIIWithSystemLocale(ucs2, 0, bytes, size));
    EXPECT_EQ(Bytes({0x41, 0xE1, 0x00}), std::string(bytes, 3));

    wchar_t wide[7];
    size = sizeof(wide);
    EXPECT_EQ(SUCCESS, TC::EASCIIToWChar(cPrivetBytes.c_str(), 0, wide, size));
    EXPECT_EQ(28u, size);
    EXPECT_EQ(cPrivetWide, std::wstring(wide));
}

TEST(TextConverterArray, NullSourceMeasuresZero) {
    std::uint64_t size = 99;
    // The outputs are real arrays, so these calls are not mere measuring. The null source is dealt
    // with before capacity or length is looked at, and the lengths 5 and 8 below have no effect.
    char16_t ucs2[1];
    wchar_t wide[1];
    char bytes[1];
    EXPECT_EQ(SUCCESS, TC::EASCIIToUCS2(nullptr, 0, ucs2, size));
    EXPECT_EQ(0u, size);
    size = 99;
    EXPECT_EQ(SUCCESS, TC::EASCIIToWChar(nullptr, 5, wide, size));
    EXPECT_EQ(0u, size);
    size = 99;
    EXPECT_EQ(SUCCESS, TC::UCS2ToEASCII(nullptr, 0, bytes, size));
    EXPECT_EQ(0u, size);
    size = 99;
    EXPECT_EQ(SUCCESS, TC::WCharToEASCII(nullptr, 8, bytes, size));
    EXPECT_EQ(0u, size);
}

TEST(TextConverterArray, ExplicitLengthKeepsZeroBytesButStopsAtZeroUnits) {
    const char source[] = {0x41, 0x00, 0x42};
    char16_t ucs2[4];
    std::uint64_t size = sizeof(ucs2);
    // With an explicit length the zero is ordinary content on the way from bytes: 3 units and a
    // terminator take 8 bytes.
    ASSERT_EQ(SUCCESS, TC::EASCIIToUCS2(source, 3, ucs2, size));
    EXPECT_EQ(8u, size);
    EXPECT_EQ(std::u16string(u"A\0B\0", 4), std::u16string(ucs2, 4));

    wchar_t wide[4];
    size = sizeof(wide);
    ASSERT_EQ(SUCCESS, TC::EASCIIToWChar(source, 3, wide, size));
    EXPECT_EQ(std::wstring(L"A\0B\0", 4), std::wstring(wide, 4));

    const char16_t units[] = {0x41, 0x00, 0x42};
    char bytes[4] = {'x', 'x', 'x', 'x'};
    size = sizeof(bytes);
    ASSERT_EQ(SUCCESS, TC::UCS2ToEASCII(units, sizeof(units), bytes, size));
    // size reports the room needed for all 3 units and a terminator, not the bytes written. Here
    // just 'A' and a zero are written, because the conversion stopped at the zero unit.
    EXPECT_EQ(4u, size);
    EXPECT_EQ(std::string("A\0xx", 4), std::string(bytes, 4));

    const wchar_t wideUnits[] = {0x41, 0x00, 0x42};
    std::memset(bytes, 'x', sizeof(bytes));
    ASSERT_EQ(SUCCESS, TC::WCharToEASCII(wideUnits, sizeof(wideUnits), bytes, size));
    EXPECT_EQ(std::string("A\0xx", 4), std::string(bytes, 4));
}

TEST(TextConverterConvert, UnknownDirectionTouchesNothing) {
    const TC::EDirection unknown = static_cast<TC::EDirection>(2);
    char out[4] = {'x', 'x', 'x', 'x'};
    std::uint64_t size = sizeof(out);
    // The direction is examined before the size or the output, so size stays the capacity passed
    // in.
    EXPECT_EQ(ERROR_INTERNAL, TC::Convert(unknown, "ab", 0, out, size));
    EXPECT_EQ(4u, size);
    EXPECT_EQ('x', out[0]);

    BufferDynamic target(3);
    unsigned char* block = target.data;
    unsigned char source[] = {'a'};
    // The measuring step fails first, before the target is allocated anew, so the buffer keeps its
    // block.
    EXPECT_EQ(ERROR_INTERNAL, TC::Convert(unknown, Buffer(source, 1), target));
    EXPECT_EQ(block, target.data);
    EXPECT_EQ(3u, target.size);
}

TEST(TextConverterConvert, BothDirectionsIntoArrayAndBuffer) {
    char16_t ucs2[3];
    std::uint64_t size = sizeof(ucs2);
    ASSERT_EQ(SUCCESS, TC::Convert(TC::EASCIIToUCS2Direction, "\x41\xE1", 0, ucs2, size));
    EXPECT_EQ(std::u16string(u"A\x0431"), std::u16string(ucs2));
    char bytes[3];
    size = sizeof(bytes);
    ASSERT_EQ(SUCCESS, TC::Convert(TC::UCS2ToEASCIIDirection, ucs2, 0, bytes, size, &TC::ciLWin1251));
    EXPECT_EQ(std::string("\x41\xE1"), std::string(bytes));

    unsigned char text[] = {0x41, 0xE1, 0x42};
    BufferDynamic wide;
    // Only 2 of the 3 bytes are given and no zero follows them, so the size of the source must
    // bound the reading. The result is (2 + 1) * 2 = 6 bytes, terminator included.
    ASSERT_EQ(SUCCESS, TC::Convert(TC::EASCIIToUCS2Direction, Buffer(text, 2), wide));
    ASSERT_EQ(6u, wide.size);
    EXPECT_EQ(std::u16string(u"A\x0431"), std::u16string(reinterpret_cast<char16_t*>(wide.data)));

    BufferDynamic narrow;
    // Size 0 makes the text be measured up to its terminator, the one that the conversion above
    // wrote.
    ASSERT_EQ(SUCCESS, TC::Convert(TC::UCS2ToEASCIIDirection, Buffer(wide.data, 0), narrow));
    ASSERT_EQ(3u, narrow.size);
    EXPECT_EQ(std::string("\x41\xE1", 3), std::string(reinterpret_cast<char*>(narrow.data), 3));

    BufferDynamic emptied(5);
    ASSERT_EQ(SUCCESS, TC::Convert(TC::EASCIIToUCS2Direction, Buffer(), emptied));
    EXPECT_EQ(nullptr, emptied.data);
    EXPECT_EQ(0u, emptied.size);
}

// ---- Table-driven conversions into strings ----

TEST(TextConverterString, NullTextGivesEmptyString) {
    std::u16string ucs2 = u"old";
    std::wstring wide = L"old";
    std::string bytes = "old";
    EXPECT_EQ(SUCCESS, TC::EASCIIToUCS2(nullptr, ucs2));
    EXPECT_EQ(SUCCESS, TC::EASCIIToWChar(nullptr, wide));
    EXPECT_TRUE(ucs2.empty());
    EXPECT_TRUE(wide.empty());
    EXPECT_EQ(SUCCESS, TC::UCS2ToEASCII(nullptr, bytes));
    EXPECT_TRUE(bytes.empty());
    bytes = "old";
    EXPECT_EQ(SUCCESS, TC::WCharToEASCII(nullptr, bytes));
    EXPECT_TRUE(bytes.empty());
}

TEST(TextConverterString, RussianTextBothWays) {
    std::wstring wide;
    ASSERT_EQ(SUCCESS, TC::EASCIIToWChar(cPrivetBytes.c_str(), wide));
    EXPECT_EQ(cPrivetWide, wide);
    std::string bytes;
    ASSERT_EQ(SUCCESS, TC::WCharToEASCII(cPrivetWide.c_str(), bytes));
    EXPECT_EQ(cPrivetBytes, bytes);
    // The table keeps 0x98 as a code point of its own, so it converts here, whereas the
    // conversions through iconv refuse that byte.
    ASSERT_EQ(SUCCESS, TC::WCharToEASCII(L"\x0098", bytes));
    EXPECT_EQ(Bytes({0x98}), bytes);
}

// ---- Conversions through iconv ----

TEST(TextConverterIconv, WCharToUCS2FollowsTheArrayContract) {
    std::uint64_t size = 0;
    ASSERT_EQ(SUCCESS, TC::WCharToUCS2(L"A\x0431", nullptr, size));
    EXPECT_EQ(6u, size);
    char16_t out[3] = {0x7777, 0x7777, 0x7777};
    size = 4;
    EXPECT_EQ(ERROR_SIZE, TC::WCharToUCS2(L"A\x0431", out, size));
    EXPECT_EQ(6u, size);
    EXPECT_EQ(0x7777, out[0]);
    ASSERT_EQ(SUCCESS, TC::WCharToUCS2(L"A\x0431", out, size));
    // Compared byte by byte to fix the little-endian order: 0x0431 is stored as 0x31, 0x04.
    EXPECT_EQ(Bytes({0x41, 0x00, 0x31, 0x04, 0x00, 0x00}), std::string(reinterpret_cast<char*>(out), 6));

    size = sizeof(out);
    // U+1F600 does not fit one 16-bit unit. iconv runs in a separate work area before size and out
    // are touched, so size stays the capacity and out[0] is still the 'A' of the call before.
    EXPECT_EQ(NO_UNICODE_TRANSLATION, TC::WCharToUCS2(L"\x1F600", out, size));
    EXPECT_EQ(sizeof(out), size);
    EXPECT_EQ(0x41, out[0]);
}

// Lengths are in bytes and may include terminators. Zeros are dropped from the end while more than
// one character is left, so the 4 zero bytes, 2 units, become a single zero character, not an
// empty string.
TEST(TextConverterIconv, UCS2AndUTF8ToWCharDropTrailingZeros) {
    // clang-format off
    struct Case {
        const char* name;
        std::string input;  // UCS-2LE bytes, or UTF-8
        bool utf8;
        std::wstring expected;
    } cases[] = {
        {"ucs2 with terminator", Bytes({0x68, 0, 0x69, 0, 0, 0}), false, L"hi"},
        {"ucs2 all zeros keeps one", Bytes({0, 0, 0, 0}), false, std::wstring(1, L'\0')},
        {"ucs2 empty", "", false, L""},
        {"utf8 with terminator", Bytes({0x68, 0x69, 0x00}), true, L"hi"},
        {"utf8 Russian", "\xD0\x9F\xD1\x80", true, L"\x041F\x0440"},
        {"utf8 empty", "", true, L""},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::wstring wide = L"old";
        const TResult result =
            c.utf8 ? TC::UTF8ToWChar(c.input.data(), c.input.size(), wide)
                   : TC::UCS2ToWChar(reinterpret_cast<const char16_t*>(c.input.data()), c.input.size(), wide);
        EXPECT_EQ(SUCCESS, result) << c.name;
        EXPECT_EQ(c.expected, wide) << c.name;
    }
}

// Every conversion through iconv of these texts into a string, UTF-8, UCS-2 (ucs2Bytes of
// it), Windows-1251 and wide text, fails with NO_UNICODE_TRANSLATION and leaves the string
// as it was.
void ExpectNoTranslation(const char* utf8, const char16_t* ucs2, std::uint64_t ucs2Bytes, const char* win1251,
                         const wchar_t* wide) {
    std::wstring wideResult = L"old";
    EXPECT_EQ(NO_UNICODE_TRANSLATION, TC::UTF8ToWChar(utf8, std::strlen(utf8), wideResult));
    EXPECT_EQ(NO_UNICODE_TRANSLATION, TC::UCS2ToWChar(ucs2, ucs2Bytes, wideResult));
    EXPECT_EQ(NO_UNICODE_TRANSLATION, TC::ASCIIToWCharWithSystemLocale(win1251, wideResult));
    // One check after three calls is enough, since they share the string and a write by an earlier
    // one would remain.
    EXPECT_EQ(L"old", wideResult);

    std::string bytes = "old";
    EXPECT_EQ(NO_UNICODE_TRANSLATION, TC::WCharToASCIIWithSystemLocale(wide, bytes));
    EXPECT_EQ("old", bytes);
    try {
        TC::WCharToASCIIWithSystemLocale(wide);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(NO_UNICODE_TRANSLATION, e.code);
    }
}

TEST(TextConverterIconv, RefusedTextLeavesStringUnchanged) {
    const char16_t odd[] = {0x68, 0x69};
    // Each text fails for its own reason: 0xFF never occurs in UTF-8, 3 bytes are one and a half
    // UCS-2 units, 0x98 has no character, and U+4E00 has no byte in Windows-1251.
    ExpectNoTranslation("\xFF", odd, 3, "a\x98", L"a\x4E00");
    std::wstring wide = L"old";
    // 0xD0 opens a two-byte sequence whose second byte is absent. iconv reports incomplete input
    // as a failure as well, so a cut-off text is refused, not shortened.
    EXPECT_EQ(NO_UNICODE_TRANSLATION, TC::UTF8ToWChar("\xD0", 1, wide));
    EXPECT_EQ(L"old", wide);
}

// An iconv that puts a substitute such as '?' in place of a character it cannot convert
// succeeds with a count of irreversible conversions; every conversion must fail on it as on
// a refusal, and leave its output as it was.
TEST(TextConverterIconv, SubstitutedCharacterFailsAndLeavesOutputUnchanged) {
    // The destructor clears the flag however the test ends. Left set, it would make every later
    // iconv conversion on this thread fail.
    struct Substituting {
        Substituting() { TC::ReportIconvSubstitutionForTesting(true); }
        ~Substituting() { TC::ReportIconvSubstitutionForTesting(false); }
    } substituting;

    const char16_t units[] = {0x68, 0x69, 0};
    // The texts are all convertible, so the failures can come from the count of irreversible
    // conversions alone.
    ExpectNoTranslation("hi", units, 4, "hi", L"hi");

    char16_t out[4] = {1, 2, 3, 4};
    std::uint64_t size = sizeof out;
    EXPECT_EQ(NO_UNICODE_TRANSLATION, TC::WCharToUCS2(L"hi", out, size));
    EXPECT_EQ(sizeof out, size);
    EXPECT_EQ(1, out[0]);

    BufferDynamic utf8;
    // Only the result is checked: this conversion has no separate work area, and target is
    // allocated before iconv runs.
    EXPECT_EQ(NO_UNICODE_TRANSLATION, TC::WCharToUTF8(L"hi", utf8));
}

TEST(TextConverterIconv, UnallocatableWorkAreaIsErrorMem) {
    std::wstring wide = L"old";
    const char16_t text[] = {0x68, 0};
    // The work area would be 2 * 2^62 = 2^63 bytes, or 2^61 wide characters, more than a string
    // can hold. It is reserved before iconv is called, so the short text is not read past its end.
    EXPECT_EQ(ERROR_MEM, TC::UCS2ToWChar(text, std::uint64_t(1) << 62, wide));
    EXPECT_EQ(ERROR_MEM, TC::UTF8ToWChar("h", std::uint64_t(1) << 61, wide));
    EXPECT_EQ(L"old", wide);
}

TEST(TextConverterIconv, SystemLocaleBothWays) {
    std::string bytes;
    ASSERT_EQ(SUCCESS, TC::WCharToASCIIWithSystemLocale(cPrivetWide.c_str(), bytes));
    EXPECT_EQ(cPrivetBytes, bytes);
    EXPECT_EQ(cPrivetBytes, TC::WCharToASCIIWithSystemLocale(cPrivetWide.c_str()));

    std::wstring wide;
    ASSERT_EQ(SUCCESS, TC::ASCIIToWCharWithSystemLocale(cPrivetBytes.c_str(), wide));
    EXPECT_EQ(cPrivetWide, wide);
    // The lone terminator is converted and then taken off, which leaves an empty string in place
    // of the earlier text.
    ASSERT_EQ(SUCCESS, TC::ASCIIToWCharWithSystemLocale("", wide));
    EXPECT_EQ(L"", wide);
}

TEST(TextConverterIconv, WCharToUTF8HoldsExactlyTheBytes) {
    BufferDynamic target;
    // The characters take 1, 2 and 3 bytes. The buffer starts at 8 bytes per character, 24 here,
    // and is then cut to the 6 produced, with no terminator.
    ASSERT_EQ(SUCCESS, TC::WCharToUTF8(L"h\x00E9\x20AC", target));
    EXPECT_EQ("h\xC3\xA9\xE2\x82\xAC", std::string(reinterpret_cast<char*>(target.data), target.size));

    ASSERT_EQ(SUCCESS, TC::WCharToUTF8(L"", target));
    EXPECT_EQ(nullptr, target.data);
    EXPECT_EQ(0u, target.size);

    // 0xD800 is a surrogate, not a character, so UTF-8 has no form for it.
    EXPECT_EQ(NO_UNICODE_TRANSLATION, TC::WCharToUTF8(L"a\xD800", target));
}

// Short texts are converted in a work area on the stack and copied, long ones in a string
// that becomes the result; the lengths sit on both sides of where each conversion changes
// over, and each text mixes letters and ASCII so that UTF-8 has units of one and two bytes.
TEST(TextConverterIconv, TextsOfEveryLengthConvertWholeBothWays) {
    // The work area on the stack holds 2048 bytes. Bytes to wide text needs 4 * (length + 1), so
    // 511 still fits and 512 does not; wide text to UCS-2 needs 2 * (length + 1) and changes over
    // between 1023 and 1024; wide text to bytes needs length + 1 and changes over between 2047 and
    // 2048. If the size of the work area changes, these lengths should follow it.
    for (const std::size_t length : {1, 255, 256, 511, 512, 1023, 1024, 1025, 2047, 2048, 5000}) {
        std::string bytes;
        for (std::size_t i = 0; i < length; ++i) {
            // Positions 0, 1 and 2 give 0xC0, 0xC1 and 'c': two letters, then one ASCII character.
            // No byte is zero, so the text has its full length.
            bytes += static_cast<char>(i % 3 == 2 ? 'a' + i % 26 : 0xC0 + i % 64);
        }
        std::wstring wide;
        std::u16string ucs2;
        // The table-driven results serve as the expected values for the iconv conversions below.
        ASSERT_EQ(SUCCESS, TC::EASCIIToWChar(bytes.c_str(), wide));
        ASSERT_EQ(SUCCESS, TC::EASCIIToUCS2(bytes.c_str(), ucs2));

        std::wstring fromBytes = L"old";
        EXPECT_EQ(SUCCESS, TC::ASCIIToWCharWithSystemLocale(bytes.c_str(), fromBytes)) << length;
        EXPECT_EQ(wide, fromBytes) << length;
        std::string toBytes = "old";
        EXPECT_EQ(SUCCESS, TC::WCharToASCIIWithSystemLocale(wide.c_str(), toBytes)) << length;
        EXPECT_EQ(bytes, toBytes) << length;

        // Exactly the room needed, with the terminator. The filler is not zero, so a terminator
        // that was not written would be noticed.
        std::u16string toUCS2(length + 1, u'\x7777');
        std::uint64_t size = toUCS2.size() * sizeof(char16_t);
        EXPECT_EQ(SUCCESS, TC::WCharToUCS2(wide.c_str(), &toUCS2[0], size)) << length;
        EXPECT_EQ(toUCS2.size() * sizeof(char16_t), size) << length;
        EXPECT_EQ(ucs2 + u'\0', toUCS2) << length;
        std::wstring fromUCS2 = L"old";
        EXPECT_EQ(SUCCESS, TC::UCS2ToWChar(ucs2.data(), ucs2.size() * sizeof(char16_t), fromUCS2)) << length;
        EXPECT_EQ(wide, fromUCS2) << length;

        BufferDynamic utf8;
        EXPECT_EQ(SUCCESS, TC::WCharToUTF8(wide.c_str(), utf8)) << length;
        std::wstring fromUTF8 = L"old";
        EXPECT_EQ(SUCCESS, TC::UTF8ToWChar(reinterpret_cast<const char*>(utf8.data), utf8.size, fromUTF8))
            << length;
        EXPECT_EQ(wide, fromUTF8) << length;

        // A character that the other side lacks, at the very end, still leaves the string alone.
        fromBytes = L"old";
        // The bad byte comes last, when iconv may already have produced all the rest. The string
        // is replaced only after iconv has succeeded, so it must still be "old".
        EXPECT_EQ(NO_UNICODE_TRANSLATION,
                  TC::ASCIIToWCharWithSystemLocale((bytes + '\x98').c_str(), fromBytes));
        EXPECT_EQ(L"old", fromBytes) << length;
        toBytes = "old";
        EXPECT_EQ(NO_UNICODE_TRANSLATION,
                  TC::WCharToASCIIWithSystemLocale((wide + L'\x4E00').c_str(), toBytes));
        EXPECT_EQ("old", toBytes) << length;
    }
}

TEST(TextConverterIconv, UTF8ToSystemLocaleIsNotImplemented) {
    std::string bytes = "old";
    EXPECT_EQ(ERROR_NOT_IMPLEMENTED, TC::UTF8ToSystemLocale("abc", 3, bytes));
    EXPECT_EQ("old", bytes);
}

// Tabs stay, and they also stop the trimming on their side. For a text of spaces only, the first
// loop runs to the terminator, and the check against the start keeps the second from stepping back
// before it.
TEST(TextConverterTrim, RemovesOnlySpaces) {
    // clang-format off
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"  a b  ", "a b"}, {"   ", ""}, {"", ""}, {"\ta ", "\ta"}, {"a\t", "a\t"}, {"x", "x"},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(c.expected, TC::Trim(c.text)) << '"' << c.text << '"';
}

}  // namespace
}  // namespace quan
