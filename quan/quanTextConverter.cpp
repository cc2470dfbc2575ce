// Text conversion: the code-page lookups, the table-driven conversions and the iconv-based
// ones. The Windows-1251 table itself lives in TextConverterWin1251.cpp.
#include "quan/TextConverter.h"

#include <iconv.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <utility>

namespace quan {

static_assert(sizeof(wchar_t) == 4, "wide characters hold 32-bit code points");

namespace {

using LocaleInfo = TextConverter::LocaleInfo;
using CharPair = LocaleInfo::CharPair;

constexpr std::size_t cCodePageSize = 256;
constexpr std::uint32_t cIndexedCodePoints = 0x10000;

// Set by the tests of the conversions without a direct index, on their own thread only.
thread_local bool failIndexAllocation = false;
// Set by the tests of an iconv that substitutes what it cannot convert, on their own thread only.
thread_local bool reportIconvSubstitution = false;

int CompareRecords(const void* a, const void* b) {
    return LocaleInfo::compare(static_cast<const CharPair*>(a), static_cast<const CharPair*>(b));
}

// Fills the direct index of the code points below cIndexedCodePoints from the sorted records.
// Code point 0 keeps byte 0, so that a zero unit always leaves the index.
void FillByteIndex(const CharPair* records, unsigned char* index) {
    std::memset(index, 0, cIndexedCodePoints);
    for (std::size_t i = 0; i < cCodePageSize; ++i) {
        const std::int32_t code = records[i].code;
        if (code > 0 && static_cast<std::uint32_t>(code) < cIndexedCodePoints) index[code] = records[i].byte;
    }
}

// The caller's-array contract once the source is known: sets size to the need and tells
// whether to convert. When not, result holds SUCCESS (measuring) or ERROR_SIZE.
bool ClaimOutput(const void* out, std::uint64_t need, std::uint64_t& size, TResult& result) {
    const std::uint64_t capacity = size;
    size = need;
    result = out != nullptr && capacity < need ? ERROR_SIZE : SUCCESS;
    return out != nullptr && capacity >= need;
}

// The code points of the bytes below 0x80: each its own.
constexpr std::array<std::uint32_t, 0x80> MakeASCII() {
    std::array<std::uint32_t, 0x80> identity{};
    for (std::uint32_t b = 0; b < 0x80; ++b) identity[b] = b;
    return identity;
}
constexpr std::array<std::uint32_t, 0x80> cASCII = MakeASCII();

// True when the table maps every byte below 0x80 to itself, as every ASCII-based code page
// does; its entries may then stand for those bytes too.
bool KeepsASCII(const std::uint32_t* table) { return std::memcmp(table, cASCII.data(), sizeof cASCII) == 0; }

// Writes the code points of count bytes and returns count: a byte below 0x80 stands for
// itself, any other has its entry in the locale's table, read as it stands. With a table
// that keeps ASCII, each byte costs one lookup; otherwise the entry is masked in or out, so
// that the choice needs no branch: text mixes ASCII and letters too unpredictably for one.
template <typename Unit>
std::uint64_t ConvertUnits(const char* text, std::uint64_t count, Unit* out, const LocaleInfo& locale) {
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    const std::uint32_t* table = locale.table;
    if (KeepsASCII(table)) {
        for (std::uint64_t i = 0; i < count; ++i) out[i] = static_cast<Unit>(table[bytes[i]]);
        return count;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint32_t b = bytes[i];
        const std::uint32_t fromTable = 0u - (b >> 7);  // all ones for a byte from 0x80 up
        out[i] = static_cast<Unit>((table[b] & fromTable) | (b & ~fromTable));
    }
    return count;
}

// Writes the bytes of up to count units and returns how many it converted: it stops at a
// zero unit. A unit without a byte throws from GetChar. The inner loop is the common case of
// a unit found in the index, kept to one test per unit; without an index every unit goes to
// GetChar.
template <typename Unit>
std::uint64_t ConvertUnits(const Unit* text, std::uint64_t count, char* out, const LocaleInfo& locale) {
    const unsigned char* index = locale.GetByteIndex();
    std::uint64_t i = 0;
    while (i < count) {
        for (; index != nullptr && i < count; ++i) {
            // A negative wide character turns into a large value and so leaves the index.
            const std::uint32_t c = static_cast<std::uint32_t>(text[i]);
            const unsigned char b = index[c & (cIndexedCodePoints - 1)];
            if ((b == 0) | (c >= cIndexedCodePoints)) break;
            out[i] = static_cast<char>(b);
        }
        if (i == count) break;
        if (text[i] == 0) return i;
        out[i] = static_cast<char>(locale.GetChar(static_cast<wchar_t>(text[i])));
        ++i;
    }
    return count;
}

template <typename Source, typename Target>
TResult ConvertIntoArray(const Source* text, std::uint64_t length, Target* out, std::uint64_t& size,
                         const LocaleInfo& locale) {
    if (text == nullptr) {
        size = 0;
        return SUCCESS;
    }
    const std::uint64_t count =
        length != 0 ? length / sizeof(Source) : std::char_traits<Source>::length(text);
    TResult result;
    if (!ClaimOutput(out, sizeof(Target) * (count + 1), size, result)) return result;
    out[ConvertUnits(text, count, out, locale)] = 0;
    return SUCCESS;
}

// Runs a string operation that may allocate, reporting a failed allocation as ERROR_MEM.
// The string operations used here leave the string as it was when they throw.
template <typename Operation>
TResult Allocating(Operation operation) {
    try {
        operation();
    } catch (const std::bad_alloc&) {
        return ERROR_MEM;
    } catch (const std::length_error&) {
        return ERROR_MEM;
    }
    return SUCCESS;
}

template <typename Char>
TResult Resize(std::basic_string<Char>& text, std::uint64_t length) {
    return Allocating([&] { text.resize(length); });
}

// Converts straight into the string, sized to the text first.
template <typename Source, typename Target>
TResult ConvertIntoString(const Source* text, std::basic_string<Target>& converted,
                          const LocaleInfo& locale) {
    if (text == nullptr) {
        converted.clear();
        return SUCCESS;
    }
    const std::uint64_t count = std::char_traits<Source>::length(text);
    const TResult result = Resize(converted, count);
    if (result != SUCCESS) throw Exception(result);
    ConvertUnits(text, count, &converted[0], locale);
    return SUCCESS;
}

// An iconv conversion descriptor for one call, closed on every way out.
class IconvDescriptor {
public:
    IconvDescriptor(const char* to, const char* from) : descriptor_(iconv_open(to, from)) {}
    ~IconvDescriptor() {
        if (IsOpen()) iconv_close(descriptor_);
    }
    IconvDescriptor(const IconvDescriptor&) = delete;
    IconvDescriptor& operator=(const IconvDescriptor&) = delete;

    bool IsOpen() const { return descriptor_ != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return descriptor_; }

private:
    iconv_t descriptor_;
};

// One iconv call. iconv fails with (size_t)-1, or succeeds with the number of characters it
// converted irreversibly: an iconv that turns a character it cannot convert into a
// replacement such as '?' counts it there instead of failing, and a text altered that way
// is as unconvertible as one refused.
bool ConvertsExactly(iconv_t descriptor, char** in, std::size_t* inLeft, char** out, std::size_t* outLeft) {
    std::size_t irreversible = iconv(descriptor, in, inLeft, out, outLeft);
    if (irreversible != static_cast<std::size_t>(-1) && reportIconvSubstitution) ++irreversible;
    return irreversible == 0;
}

// Work areas up to this many bytes live on the stack: a short text is then converted
// without an allocation, and its result lands in the caller's string, which mostly has the
// room already.
constexpr std::size_t cLocalWorkArea = 2048;

// The output work area of one iconv call in units of Char. A small one is a local array
// whose units are copied into the result; a large one is a string that becomes the result
// itself, so that a long text is written once and never copied.
template <typename Char>
class WorkArea {
public:
    WorkArea() = default;
    WorkArea(const WorkArea&) = delete;
    WorkArea& operator=(const WorkArea&) = delete;

    // Makes room for capacity bytes; ERROR_MEM when they cannot be allocated.
    TResult Reserve(std::uint64_t capacity) {
        if (capacity <= sizeof local_) {
            units_ = local_;
            return SUCCESS;
        }
        const TResult result = Resize(large_, (capacity + sizeof(Char) - 1) / sizeof(Char));
        units_ = &large_[0];
        return result;
    }

    const Char* Units() const { return units_; }
    char* Bytes() { return reinterpret_cast<char*>(units_); }

    // Makes the first count units the result; ERROR_MEM leaves the result as it was.
    TResult Deliver(std::basic_string<Char>& result, std::size_t count) {
        if (units_ != local_) {
            large_.resize(count);
            result = std::move(large_);
            return SUCCESS;
        }
        return Allocating([&] { result.assign(local_, count); });
    }

private:
    Char local_[cLocalWorkArea / sizeof(Char)];
    std::basic_string<Char> large_;
    Char* units_ = nullptr;
};

// Gives the work area of an iconv conversion its capacity in bytes: the caller's target
// buffer, or a WorkArea. Both report a failed allocation as ERROR_MEM.
TResult Reserve(BufferDynamic& area, std::uint64_t capacity, char*& out) {
    const TResult result = area.Alloc(capacity);
    out = reinterpret_cast<char*>(area.data);
    return result;
}

template <typename Char>
TResult Reserve(WorkArea<Char>& area, std::uint64_t capacity, char*& out) {
    const TResult result = area.Reserve(capacity);
    out = area.Bytes();
    return result;
}

// Converts inputBytes at input in one iconv call into area, reserved to capacity bytes;
// produced receives the bytes written. Any refusal of iconv, too little room included, is
// NO_UNICODE_TRANSLATION.
template <typename Area>
TResult RunIconv(const char* to, const char* from, const void* input, std::uint64_t inputBytes, Area& area,
                 std::uint64_t capacity, std::uint64_t& produced) {
    IconvDescriptor descriptor(to, from);
    if (!descriptor.IsOpen()) return NO_UNICODE_TRANSLATION;
    char* out;
    const TResult result = Reserve(area, capacity, out);
    if (result != SUCCESS) return result;
    produced = 0;
    if (inputBytes == 0) return SUCCESS;
    // iconv does not write through its input pointer; the C interface merely lacks the const.
    char* in = const_cast<char*>(static_cast<const char*>(input));
    std::size_t inLeft = inputBytes;
    std::size_t outLeft = capacity;
    if (!ConvertsExactly(descriptor.Get(), &in, &inLeft, &out, &outLeft)) return NO_UNICODE_TRANSLATION;
    produced = capacity - outLeft;
    return SUCCESS;
}

// The wide characters that iconv produced, without trailing zero characters; a text that is
// all zeros keeps its first one.
TResult DeliverWithoutTrailingZeros(WorkArea<wchar_t>& converted, std::uint64_t produced,
                                    std::wstring& wideString) {
    std::uint64_t count = produced / sizeof(wchar_t);
    while (count > 1 && converted.Units()[count - 1] == L'\0') --count;
    return converted.Deliver(wideString, count);
}

// The text that iconv produced from an input ending with its terminator, up to the first
// zero unit. The input holds no other zero unit, and the encodings involved turn nothing but
// a zero into a zero, so that unit is the last one produced.
template <typename Char>
TResult DeliverBeforeTerminator(WorkArea<Char>& converted, std::uint64_t produced,
                                std::basic_string<Char>& text) {
    const std::uint64_t units = produced / sizeof(Char);
    return converted.Deliver(text, units != 0 ? units - 1 : 0);
}

constexpr const char* cWideEncoding = "WCHAR_T";
constexpr const char* cUCS2Encoding = "UCS-2LE";
constexpr const char* cSystemEncoding = "WINDOWS-1251";
constexpr const char* cUTF8Encoding = "UTF-8";

}  // namespace

// ---- LocaleInfo ----

TextConverter::LocaleInfo::LocaleInfo(const std::uint32_t* table) : table(table) {}

TextConverter::LocaleInfo::~LocaleInfo() = default;

void TextConverter::LocaleInfo::FailIndexAllocationForTesting(bool fail) { failIndexAllocation = fail; }

void TextConverter::ReportIconvSubstitutionForTesting(bool substitute) {
    reportIconvSubstitution = substitute;
}

const CharPair* TextConverter::LocaleInfo::ReverseMap() const {
    if (reverseMap_.data == nullptr) {
        const TResult result = reverseMap_.Alloc(cCodePageSize * sizeof(CharPair));
        if (result != SUCCESS) throw Exception(result);
        CharPair* records = reinterpret_cast<CharPair*>(reverseMap_.data);
        for (std::size_t b = 0; b < cCodePageSize; ++b) {
            records[b] = CharPair{static_cast<unsigned char>(b), static_cast<std::int32_t>(table[b])};
        }
        std::qsort(records, cCodePageSize, sizeof(CharPair), CompareRecords);
        // The index is tried here, once, with the reverse map, so that nothing else is filled
        // on a later use; without it the conversions look up every unit with GetChar.
        if (!failIndexAllocation && byteIndex_.Alloc(cIndexedCodePoints) == SUCCESS) {
            FillByteIndex(records, byteIndex_.data);
        }
    }
    return reinterpret_cast<const CharPair*>(reverseMap_.data);
}

unsigned char TextConverter::LocaleInfo::GetChar(const wchar_t& c) const {
    const CharPair key{0, static_cast<std::int32_t>(c)};
    const void* found = std::bsearch(&key, ReverseMap(), cCodePageSize, sizeof(CharPair), CompareRecords);
    if (found == nullptr) throw Exception(NO_UNICODE_TRANSLATION);
    return static_cast<const CharPair*>(found)->byte;
}

std::uint16_t TextConverter::LocaleInfo::GetUCS2Char(const unsigned char& b) const {
    return static_cast<std::uint16_t>(table[b]);
}

int TextConverter::LocaleInfo::compare(const CharPair* a, const CharPair* b) {
    return a->code < b->code ? -1 : (a->code > b->code ? 1 : 0);
}

const unsigned char* TextConverter::LocaleInfo::GetByteIndex() const {
    ReverseMap();
    return byteIndex_.data;
}

// ---- Table-driven conversions ----

TResult TextConverter::EASCIIToUCS2(const char* text, std::uint64_t length, char16_t* out,
                                    std::uint64_t& size, const LocaleInfo& locale) {
    return ConvertIntoArray(text, length, out, size, locale);
}

TResult TextConverter::EASCIIToWChar(const char* text, std::uint64_t length, wchar_t* out,
                                     std::uint64_t& size, const LocaleInfo& locale) {
    return ConvertIntoArray(text, length, out, size, locale);
}

TResult TextConverter::UCS2ToEASCII(const char16_t* text, std::uint64_t length, char* out,
                                    std::uint64_t& size, const LocaleInfo& locale) {
    return ConvertIntoArray(text, length, out, size, locale);
}

TResult TextConverter::WCharToEASCII(const wchar_t* text, std::uint64_t length, char* out,
                                     std::uint64_t& size, const LocaleInfo& locale) {
    return ConvertIntoArray(text, length, out, size, locale);
}

TResult TextConverter::UCS2ToASCIIWithSystemLocale(const char16_t* text, std::uint64_t length, char* out,
                                                   std::uint64_t& size) {
    return ConvertIntoArray(text, length, out, size, *cpLWin1251);
}

TResult TextConverter::Convert(EDirection direction, const void* source, std::uint64_t length, void* out,
                               std::uint64_t& size, const LocaleInfo* locale) {
    const LocaleInfo& chosen = locale != nullptr ? *locale : *cpLWin1251;
    switch (direction) {
    case EASCIIToUCS2Direction:
        return EASCIIToUCS2(static_cast<const char*>(source), length, static_cast<char16_t*>(out), size,
                            chosen);
    case UCS2ToEASCIIDirection:
        return UCS2ToEASCII(static_cast<const char16_t*>(source), length, static_cast<char*>(out), size,
                            chosen);
    }
    return ERROR_INTERNAL;
}

TResult TextConverter::Convert(EDirection direction, const Buffer& source, BufferDynamic& target,
                               const LocaleInfo* locale) {
    std::uint64_t need = 0;
    const TResult measured = Convert(direction, source.data, source.size, nullptr, need, locale);
    if (measured != SUCCESS) return measured;
    const TResult result = target.Alloc(need);
    if (result != SUCCESS) return result;
    return Convert(direction, source.data, source.size, target.data, target.size, locale);
}

TResult TextConverter::EASCIIToUCS2(const char* text, std::u16string& ucs2String, const LocaleInfo& locale) {
    return ConvertIntoString(text, ucs2String, locale);
}

TResult TextConverter::EASCIIToWChar(const char* text, std::wstring& wideString, const LocaleInfo& locale) {
    return ConvertIntoString(text, wideString, locale);
}

TResult TextConverter::UCS2ToEASCII(const char16_t* text, std::string& byteString, const LocaleInfo& locale) {
    return ConvertIntoString(text, byteString, locale);
}

TResult TextConverter::WCharToEASCII(const wchar_t* text, std::string& byteString, const LocaleInfo& locale) {
    return ConvertIntoString(text, byteString, locale);
}

// ---- Conversions through iconv ----

TResult TextConverter::WCharToUCS2(const wchar_t* text, char16_t* out, std::uint64_t& size) {
    const std::uint64_t characters = std::wcslen(text) + 1;
    WorkArea<char16_t> converted;
    std::uint64_t produced;
    const TResult result = RunIconv(cUCS2Encoding, cWideEncoding, text, sizeof(wchar_t) * characters,
                                    converted, 2 * characters, produced);
    if (result != SUCCESS) return result;
    TResult claimed;
    if (!ClaimOutput(out, produced, size, claimed)) return claimed;
    std::memcpy(out, converted.Units(), produced);
    return SUCCESS;
}

TResult TextConverter::UCS2ToWChar(const char16_t* text, std::uint64_t length, std::wstring& wideString) {
    WorkArea<wchar_t> converted;
    std::uint64_t produced;
    const TResult result =
        RunIconv(cWideEncoding, cUCS2Encoding, text, length, converted, 2 * length, produced);
    if (result != SUCCESS) return result;
    return DeliverWithoutTrailingZeros(converted, produced, wideString);
}

TResult TextConverter::WCharToASCIIWithSystemLocale(const wchar_t* text, std::string& byteString) {
    const std::uint64_t characters = std::wcslen(text) + 1;
    WorkArea<char> converted;
    std::uint64_t produced;
    const TResult result = RunIconv(cSystemEncoding, cWideEncoding, text, sizeof(wchar_t) * characters,
                                    converted, characters, produced);
    if (result != SUCCESS) return result;
    return DeliverBeforeTerminator(converted, produced, byteString);
}

std::string TextConverter::WCharToASCIIWithSystemLocale(const wchar_t* text) {
    std::string byteString;
    const TResult result = WCharToASCIIWithSystemLocale(text, byteString);
    if (result != SUCCESS) throw Exception(result);
    return byteString;
}

TResult TextConverter::ASCIIToWCharWithSystemLocale(const char* text, std::wstring& wideString) {
    const std::uint64_t characters = std::strlen(text) + 1;
    WorkArea<wchar_t> converted;
    std::uint64_t produced;
    const TResult result = RunIconv(cWideEncoding, cSystemEncoding, text, characters, converted,
                                    sizeof(wchar_t) * characters, produced);
    if (result != SUCCESS) return result;
    return DeliverBeforeTerminator(converted, produced, wideString);
}

TResult TextConverter::WCharToUTF8(const wchar_t* text, BufferDynamic& target) {
    const std::uint64_t characters = std::wcslen(text);
    std::uint64_t produced;
    const TResult result = RunIconv(cUTF8Encoding, cWideEncoding, text, sizeof(wchar_t) * characters, target,
                                    8 * characters, produced);
    if (result != SUCCESS) return result;
    return target.Realloc(produced);
}

TResult TextConverter::UTF8ToWChar(const char* data, std::uint64_t length, std::wstring& wideString) {
    WorkArea<wchar_t> converted;
    std::uint64_t produced;
    const TResult result = RunIconv(cWideEncoding, cUTF8Encoding, data, length, converted,
                                    sizeof(wchar_t) * (length + 1), produced);
    if (result != SUCCESS) return result;
    return DeliverWithoutTrailingZeros(converted, produced, wideString);
}

TResult TextConverter::UTF8ToSystemLocale(const char* /*data*/, std::uint64_t /*length*/,
                                          std::string& /*byteString*/) {
    return ERROR_NOT_IMPLEMENTED;
}

std::string TextConverter::Trim(const char* text) {
    while (*text == ' ') ++text;
    const char* end = text + std::strlen(text);
    while (end != text && end[-1] == ' ') --end;
    return std::string(text, end);
}

}  // namespace quan
