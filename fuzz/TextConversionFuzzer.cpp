// Text conversion: every table conversion of Windows-1251 text round-trips through UCS-2
// and wide characters, measuring and filling agree, arbitrary units convert to the same
// bytes with and without the direct index, and the iconv conversions take arbitrary units
// without a crash, leaving the caller's string alone when they fail.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quan/Exception.h"
#include "quan/TextConverter.h"
#include "tests/support/FuzzCheck.h"

namespace {

using quan::TextConverter;

// Carries the text to UCS-2 and wide characters and back, first through caller-supplied buffers,
// then through strings. The ucs2 and wide buffers are filled once and are the input of the reverse
// conversions, so they must stay untouched in between.
void CheckTableRoundTrips(const std::string& text) {
    // An explicit length converts every byte, zero bytes included.
    std::uint64_t need = 0;
    FUZZ_CHECK(TextConverter::EASCIIToUCS2(text.data(), text.size(), nullptr, need) == quan::SUCCESS,
               "ucs2: measures");
    // Three characters need 2 * 3 + 2 = 8 bytes. Empty text has to measure successfully, but no
    // particular size is asked of it.
    FUZZ_CHECK(text.empty() || need == 2 * text.size() + 2,
               "ucs2: needs two bytes a character and a terminator");
    // A vector starts out as zeros, which would pass for a terminator, so the units are preset to
    // a nonzero value to show that the conversion wrote it.
    std::vector<char16_t> ucs2(text.size() + 1, u'\xffff');
    std::uint64_t size = need;
    if (!text.empty()) {
        FUZZ_CHECK(TextConverter::EASCIIToUCS2(text.data(), text.size(), ucs2.data(), size) == quan::SUCCESS,
                   "ucs2: converts");
        FUZZ_CHECK(ucs2[text.size()] == 0, "ucs2: terminated");
    }

    std::vector<wchar_t> wide(text.size() + 1, L'\xffff');
    if (!text.empty()) {
        // Sizes count bytes, not characters: four bytes per wchar_t, as on Linux and macOS, plus
        // the terminator, so 3 characters give 16.
        size = 4 * text.size() + 4;
        FUZZ_CHECK(TextConverter::EASCIIToWChar(text.data(), text.size(), wide.data(), size) == quan::SUCCESS,
                   "wide: converts");
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        FUZZ_CHECK(static_cast<std::uint32_t>(ucs2[i]) == static_cast<std::uint32_t>(wide[i]),
                   "ucs2 and wide agree on every code point");
    }

    // Back to bytes: the conversions stop at the first zero unit.
    const std::size_t untilZero = std::strlen(text.c_str());
    // Preset to a nonzero byte for the same reason: for the bytes 41 00 42, untilZero is 1 and
    // back[1] must have become zero.
    std::string back(text.size() + 1, '\x7f');
    size = back.size();
    if (!text.empty()) {
        FUZZ_CHECK(TextConverter::UCS2ToEASCII(ucs2.data(), 2 * text.size(), &back[0], size) == quan::SUCCESS,
                   "ucs2: converts back");
        FUZZ_CHECK(back.compare(0, untilZero, text, 0, untilZero) == 0 && back[untilZero] == '\0',
                   "ucs2: round trip gives the bytes back");
        size = back.size();
        FUZZ_CHECK(
            TextConverter::WCharToEASCII(wide.data(), 4 * text.size(), &back[0], size) == quan::SUCCESS,
            "wide: converts back");
        FUZZ_CHECK(back.compare(0, untilZero, text, 0, untilZero) == 0 && back[untilZero] == '\0',
                   "wide: round trip gives the bytes back");
    }

    // The string forms work up to the first zero byte.
    std::u16string ucs2String;
    std::wstring wideString;
    std::string bytes;
    FUZZ_CHECK(TextConverter::EASCIIToUCS2(text.c_str(), ucs2String) == quan::SUCCESS &&
                   ucs2String.size() == untilZero,
               "ucs2 string: one unit a byte");
    FUZZ_CHECK(TextConverter::UCS2ToEASCII(ucs2String.c_str(), bytes) == quan::SUCCESS &&
                   bytes == text.substr(0, untilZero),
               "ucs2 string: round trip");
    // The order within the condition matters: the wide string is filled first, converted back
    // next, and kept for the comparison with iconv below.
    FUZZ_CHECK(TextConverter::EASCIIToWChar(text.c_str(), wideString) == quan::SUCCESS &&
                   TextConverter::WCharToEASCII(wideString.c_str(), bytes) == quan::SUCCESS &&
                   bytes == text.substr(0, untilZero),
               "wide string: round trip");

    // iconv agrees with the table on every byte it knows (0x98 is the table's own addition).
    std::wstring throughIconv = L"unchanged";
    const std::string zeroFree = text.substr(0, untilZero);
    // A refusal is accepted, since the text may hold a byte that iconv does not map. Success must
    // give the table's text, and failure must leave the marker in place.
    if (TextConverter::ASCIIToWCharWithSystemLocale(zeroFree.c_str(), throughIconv) == quan::SUCCESS) {
        FUZZ_CHECK(throughIconv == wideString, "iconv and the table agree");
    } else {
        FUZZ_CHECK(throughIconv == L"unchanged", "a failed conversion leaves the string alone");
    }
}

// Copies the whole units and drops leftover bytes; the added element stays zero and ends the text.
// For 7 bytes and a four-byte unit, one unit is copied, 3 bytes are dropped and the vector holds 2
// elements. memcpy is used because the bytes need not be aligned for Unit.
template <typename Unit>
std::vector<Unit> UnitsOf(const std::string& bytes) {
    std::vector<Unit> units(bytes.size() / sizeof(Unit) + 1, 0);
    std::memcpy(units.data(), bytes.data(), bytes.size() / sizeof(Unit) * sizeof(Unit));
    return units;
}

// The Windows-1251 locale as it is when its direct index could not be allocated: every
// conversion then looks up each unit with GetChar, and must give what the index gives.
const TextConverter::LocaleInfo& LocaleWithoutIndex() {
    static const TextConverter::LocaleInfo locale(TextConverter::ciCWin1251);
    // Runs once, on the first call. GetChar is called while allocation is made to fail, so that
    // the attempt to build the index falls in that window; the switch is then turned off so that
    // other locales can still build theirs.
    static const bool made = [] {
        TextConverter::LocaleInfo::FailIndexAllocationForTesting(true);
        locale.GetChar(L'a');
        TextConverter::LocaleInfo::FailIndexAllocationForTesting(false);
        return locale.GetByteIndex() == nullptr;
    }();
    FUZZ_CHECK(made, "the locale without an index has none");
    return locale;
}

// The two overloads give BytesOf one name for both unit types. Length 0 leaves the end of the text
// to a zero unit, at the latest the one that UnitsOf appended.
TResult ToEASCII(const char16_t* text, char* out, std::uint64_t& size,
                 const TextConverter::LocaleInfo& locale) {
    return TextConverter::UCS2ToEASCII(text, 0, out, size, locale);
}

TResult ToEASCII(const wchar_t* text, char* out, std::uint64_t& size,
                 const TextConverter::LocaleInfo& locale) {
    return TextConverter::WCharToEASCII(text, 0, out, size, locale);
}

// The bytes of the units up to the first zero unit, or "refused" when one has no byte.
template <typename Unit>
std::string BytesOf(const std::vector<Unit>& units, const TextConverter::LocaleInfo& locale) {
    std::string out(units.size() + 1, '\x7f');
    std::uint64_t size = out.size();
    // A unit without a byte is reported by an exception, not a result code. Turning it into a
    // string lets the callers compare refusals as they compare bytes.
    try {
        FUZZ_CHECK(ToEASCII(units.data(), &out[0], size, locale) == quan::SUCCESS, "units: converts");
    } catch (const quan::Exception& failure) {
        FUZZ_CHECK(failure.code == quan::NO_UNICODE_TRANSLATION, "units: a unit without a byte is 1113");
        return "refused";
    }
    return std::string(out.c_str());
}

void CheckTableOnArbitraryUnits(const std::vector<char16_t>& ucs2, const std::vector<wchar_t>& wide) {
    FUZZ_CHECK(BytesOf(ucs2, *TextConverter::cpLWin1251) == BytesOf(ucs2, LocaleWithoutIndex()),
               "ucs2: the index and GetChar give the same bytes");
    FUZZ_CHECK(BytesOf(wide, *TextConverter::cpLWin1251) == BytesOf(wide, LocaleWithoutIndex()),
               "wide: the index and GetChar give the same bytes");
}

// The same bytes are read at both widths, 8 bytes being two wchar_t or four char16_t, so
// surrogates and values beyond Unicode can turn up as well.
void CheckIconvOnArbitraryUnits(const std::string& bytes) {
    const std::vector<wchar_t> wide = UnitsOf<wchar_t>(bytes);
    const std::vector<char16_t> ucs2 = UnitsOf<char16_t>(bytes);
    CheckTableOnArbitraryUnits(ucs2, wide);

    // The first call measures in bytes and the second takes that size as its room. Neither result
    // is checked; the pair is run for the writes it makes.
    std::uint64_t size = 0;
    TextConverter::WCharToUCS2(wide.data(), nullptr, size);
    std::vector<char16_t> ucs2Out(size / 2 + 1);
    TextConverter::WCharToUCS2(wide.data(), ucs2Out.data(), size);

    std::wstring wideString = L"unchanged";
    // The mask clears the lowest bit, so that an odd count such as 7 becomes 6 and the length
    // covers whole units.
    if (TextConverter::UCS2ToWChar(ucs2.data(), bytes.size() & ~std::size_t(1), wideString) !=
        quan::SUCCESS) {
        FUZZ_CHECK(wideString == L"unchanged", "UCS2ToWChar: a failure leaves the string alone");
    }
    // The marker is set again because a successful conversion above has replaced it.
    wideString = L"unchanged";
    if (TextConverter::UTF8ToWChar(bytes.data(), bytes.size(), wideString) != quan::SUCCESS) {
        FUZZ_CHECK(wideString == L"unchanged", "UTF8ToWChar: a failure leaves the string alone");
    }
    std::string byteString = "unchanged";
    if (TextConverter::WCharToASCIIWithSystemLocale(wide.data(), byteString) != quan::SUCCESS) {
        FUZZ_CHECK(byteString == "unchanged", "WCharToASCII: a failure leaves the string alone");
    }

    quan::BufferDynamic utf8;
    if (TextConverter::WCharToUTF8(wide.data(), utf8) == quan::SUCCESS) {
        std::wstring back;
        // An empty buffer may have a null data pointer, so an empty literal is passed in its
        // place.
        const char* utf8Bytes = utf8.size == 0 ? "" : reinterpret_cast<const char*>(utf8.data);
        FUZZ_CHECK(TextConverter::UTF8ToWChar(utf8Bytes, utf8.size, back) == quan::SUCCESS &&
                       back == std::wstring(wide.data()),
                   "wide text through UTF-8 comes back unchanged");
    }
}

}  // namespace

// The flag is drawn first; the remaining bytes are then read either as raw units or as
// Windows-1251 text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool arbitraryUnits = input.ConsumeBool();
    const std::string bytes = input.ConsumeRemainingBytesAsString();
    if (arbitraryUnits) {
        CheckIconvOnArbitraryUnits(bytes);
    } else {
        CheckTableRoundTrips(bytes);
    }
    return 0;
}
