// quan::TextConverter beside glibc's iconv: the table-driven Windows-1251 conversions on
// 1 MiB of Russian text against iconv with a descriptor opened once, and the iconv-based
// conversions of a short text against a bare iconv_open, iconv and iconv_close of it.
#include <iconv.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "bench/Comparison.h"
#include "quan/Buffer.h"
#include "quan/TextConverter.h"

namespace {

using quan::TextConverter;

constexpr std::size_t cLongText = 1 << 20;
constexpr std::size_t cShortText = 100;

/// Russian words in Windows-1251 (letters 0xC0 to 0xFF, and the two forms of yo), with
/// blanks and punctuation between them; never a zero byte.
std::string RussianText(std::size_t size) {
    std::mt19937 generator(1251);
    std::string text;
    text.reserve(size);
    while (text.size() < size) {
        const std::size_t word = 2 + generator() % 9;
        for (std::size_t i = 0; i < word && text.size() < size; ++i) {
            const unsigned letter = generator() % 66;
            text += static_cast<char>(letter < 64 ? 0xC0 + letter : letter == 64 ? 0xA8 : 0xB8);
        }
        if (text.size() < size) text += generator() % 8 == 0 ? ',' : ' ';
    }
    return text;
}

std::wstring WideOf(const std::string& text) {
    std::wstring wide;
    TextConverter::EASCIIToWChar(text.c_str(), wide);
    return wide;
}

void Account(benchmark::State& state, std::size_t characters) {
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * characters));
}

/// Converts all of `in` with an open descriptor into `out`; the bytes produced, or -1 when
/// iconv refuses the text.
std::ptrdiff_t Iconv(iconv_t descriptor, const void* in, std::size_t inBytes, void* out,
                     std::size_t outBytes) {
    char* source = const_cast<char*>(static_cast<const char*>(in));
    char* target = static_cast<char*>(out);
    const std::size_t room = outBytes;
    if (iconv(descriptor, &source, &inBytes, &target, &outBytes) == static_cast<std::size_t>(-1)) return -1;
    return static_cast<std::ptrdiff_t>(room - outBytes);
}

// ---- Table-driven, 1 MiB ----

void BM_EASCIIToWChar(benchmark::State& state) {
    const std::string text = RussianText(cLongText);
    std::vector<wchar_t> wide(cLongText + 1);
    for (auto _ : state) {
        std::uint64_t size = wide.size() * sizeof(wchar_t);
        if (TextConverter::EASCIIToWChar(text.data(), text.size(), wide.data(), size) != quan::SUCCESS) {
            state.SkipWithError("EASCIIToWChar failed");
        }
        benchmark::ClobberMemory();
    }
    Account(state, cLongText);
}

void BM_IconvWin1251ToWChar(benchmark::State& state) {
    const std::string text = RussianText(cLongText);
    std::vector<wchar_t> wide(cLongText + 1);
    const iconv_t descriptor = iconv_open("WCHAR_T", "WINDOWS-1251");
    for (auto _ : state) {
        if (Iconv(descriptor, text.data(), text.size(), wide.data(), wide.size() * sizeof(wchar_t)) < 0) {
            state.SkipWithError("iconv failed");
        }
        benchmark::ClobberMemory();
    }
    iconv_close(descriptor);
    Account(state, cLongText);
}

void BM_WCharToEASCII(benchmark::State& state) {
    const std::wstring wide = WideOf(RussianText(cLongText));
    std::vector<char> text(cLongText + 1);
    for (auto _ : state) {
        std::uint64_t size = text.size();
        if (TextConverter::WCharToEASCII(wide.data(), wide.size() * sizeof(wchar_t), text.data(), size) !=
            quan::SUCCESS) {
            state.SkipWithError("WCharToEASCII failed");
        }
        benchmark::ClobberMemory();
    }
    Account(state, cLongText);
}

void BM_IconvWCharToWin1251(benchmark::State& state) {
    const std::wstring wide = WideOf(RussianText(cLongText));
    std::vector<char> text(cLongText + 1);
    const iconv_t descriptor = iconv_open("WINDOWS-1251", "WCHAR_T");
    for (auto _ : state) {
        if (Iconv(descriptor, wide.data(), wide.size() * sizeof(wchar_t), text.data(), text.size()) < 0) {
            state.SkipWithError("iconv failed");
        }
        benchmark::ClobberMemory();
    }
    iconv_close(descriptor);
    Account(state, cLongText);
}

// ---- Through iconv, 100 characters ----

/// The short text in every form that the conversions take.
struct ShortTexts {
    std::string win1251 = RussianText(cShortText);
    std::wstring wide = WideOf(win1251);
    std::string utf8;
    std::u16string ucs2;

    ShortTexts() {
        quan::BufferDynamic bytes;
        TextConverter::WCharToUTF8(wide.c_str(), bytes);
        utf8.assign(reinterpret_cast<const char*>(bytes.data), bytes.size);
        TextConverter::EASCIIToUCS2(win1251.c_str(), ucs2);
    }
};

const ShortTexts& Short() {
    static const ShortTexts texts;
    return texts;
}

/// Runs `convert` once per iteration and reports as the time of every iteration the time
/// per call of the fastest block of cShortBlock consecutive calls. On this shared machine a
/// block runs up to twice as slowly whenever another process holds the processor or its
/// sibling, and how often that happens differs from one benchmark's run to the next; the
/// fastest block is the cost of the work itself, nearly the same in every run, and so the
/// figure that tells ours and the reference apart. A last, shorter block counts only when
/// there was no full one. Register the benchmark with UseManualTime().
template <typename Convert>
void TimeShort(benchmark::State& state, Convert convert) {
    using Clock = std::chrono::steady_clock;
    constexpr benchmark::IterationCount cShortBlock = 16;
    double fastest = std::numeric_limits<double>::infinity();
    benchmark::IterationCount done = 0;
    benchmark::IterationCount blockStart = 0;
    Clock::time_point start = Clock::now();
    for (auto _ : state) {
        convert();
        ++done;
        const benchmark::IterationCount calls = done - blockStart;
        const bool last = done == state.max_iterations;
        if (calls == cShortBlock || (last && blockStart == 0)) {
            const Clock::time_point now = Clock::now();
            fastest = std::min(fastest, std::chrono::duration<double>(now - start).count() / calls);
            blockStart = done;
            start = now;
        }
        state.SetIterationTime(last ? fastest * static_cast<double>(done) : 0);
    }
    Account(state, cShortText);
}

/// What a caller writes without the library: open a descriptor, convert all of `in` into
/// its own array `out`, close. Returns the bytes produced, or -1 when iconv refuses.
std::ptrdiff_t BareIconv(const char* to, const char* from, const void* in, std::size_t inBytes, void* out,
                         std::size_t outBytes) {
    const iconv_t descriptor = iconv_open(to, from);
    if (descriptor == reinterpret_cast<iconv_t>(-1)) return -1;
    const std::ptrdiff_t produced = Iconv(descriptor, in, inBytes, out, outBytes);
    iconv_close(descriptor);
    return produced;
}

void Check(benchmark::State& state, TResult result) {
    if (result != quan::SUCCESS) state.SkipWithError("conversion failed");
}

/// The bare calls made by a caller who holds the text as ours is handed it and wants the
/// string that ours delivers: a null-terminated text (`units` 0) is measured on every call,
/// since iconv needs its length, and the converted units are assigned to a string kept
/// from call to call. With `terminated`, the terminator is converted too and its zero unit
/// stays out of the string.
template <typename String, typename Source>
void BareIconvIntoString(benchmark::State& state, const char* to, const char* from, const Source* text,
                         std::size_t units, bool terminated) {
    using Unit = typename String::value_type;
    const auto inputBytes = [&] {
        return ((units != 0 ? units : std::char_traits<Source>::length(text)) + (terminated ? 1 : 0)) *
               sizeof(Source);
    };
    std::vector<Unit> out(inputBytes() * 4 / sizeof(Unit) + 4);
    String result;
    TimeShort(state, [&] {
        const std::ptrdiff_t produced =
            BareIconv(to, from, text, inputBytes(), out.data(), out.size() * sizeof(Unit));
        if (produced < 0) state.SkipWithError("iconv failed");
        result.assign(out.data(), static_cast<std::size_t>(produced) / sizeof(Unit) - (terminated ? 1 : 0));
    });
}

void BM_ASCIIToWCharWithSystemLocale(benchmark::State& state) {
    const std::string& text = Short().win1251;
    std::wstring wide;
    TimeShort(state, [&] { Check(state, TextConverter::ASCIIToWCharWithSystemLocale(text.c_str(), wide)); });
}
void BM_BareIconvWin1251ToWChar(benchmark::State& state) {
    BareIconvIntoString<std::wstring>(state, "WCHAR_T", "WINDOWS-1251", Short().win1251.c_str(), 0, true);
}

void BM_WCharToASCIIWithSystemLocale(benchmark::State& state) {
    const std::wstring& wide = Short().wide;
    std::string text;
    TimeShort(state, [&] { Check(state, TextConverter::WCharToASCIIWithSystemLocale(wide.c_str(), text)); });
}
void BM_BareIconvWCharToWin1251(benchmark::State& state) {
    BareIconvIntoString<std::string>(state, "WINDOWS-1251", "WCHAR_T", Short().wide.c_str(), 0, true);
}

void BM_WCharToUTF8(benchmark::State& state) {
    const std::wstring& wide = Short().wide;
    quan::BufferDynamic bytes;
    TimeShort(state, [&] { Check(state, TextConverter::WCharToUTF8(wide.c_str(), bytes)); });
}
void BM_BareIconvWCharToUTF8(benchmark::State& state) {
    BareIconvIntoString<std::string>(state, "UTF-8", "WCHAR_T", Short().wide.c_str(), 0, false);
}

void BM_UTF8ToWChar(benchmark::State& state) {
    const std::string& utf8 = Short().utf8;
    std::wstring wide;
    TimeShort(state, [&] { Check(state, TextConverter::UTF8ToWChar(utf8.data(), utf8.size(), wide)); });
}
void BM_BareIconvUTF8ToWChar(benchmark::State& state) {
    BareIconvIntoString<std::wstring>(state, "WCHAR_T", "UTF-8", Short().utf8.data(), Short().utf8.size(),
                                      false);
}

void BM_WCharToUCS2(benchmark::State& state) {
    const std::wstring& wide = Short().wide;
    std::vector<char16_t> ucs2(cShortText + 1);
    TimeShort(state, [&] {
        std::uint64_t size = ucs2.size() * sizeof(char16_t);
        Check(state, TextConverter::WCharToUCS2(wide.c_str(), ucs2.data(), size));
        benchmark::ClobberMemory();
    });
}
/// The result is the caller's array itself, so the bare calls convert straight into it,
/// once they have measured the text.
void BM_BareIconvWCharToUCS2(benchmark::State& state) {
    const std::wstring& wide = Short().wide;
    std::vector<char16_t> ucs2(cShortText + 1);
    TimeShort(state, [&] {
        if (BareIconv("UCS-2LE", "WCHAR_T", wide.c_str(), (std::wcslen(wide.c_str()) + 1) * sizeof(wchar_t),
                      ucs2.data(), ucs2.size() * sizeof(char16_t)) < 0) {
            state.SkipWithError("iconv failed");
        }
        benchmark::ClobberMemory();
    });
}

void BM_UCS2ToWChar(benchmark::State& state) {
    const std::u16string& ucs2 = Short().ucs2;
    std::wstring wide;
    TimeShort(state, [&] {
        Check(state, TextConverter::UCS2ToWChar(ucs2.data(), ucs2.size() * sizeof(char16_t), wide));
    });
}
void BM_BareIconvUCS2ToWChar(benchmark::State& state) {
    BareIconvIntoString<std::wstring>(state, "WCHAR_T", "UCS-2LE", Short().ucs2.data(), Short().ucs2.size(),
                                      false);
}

BENCHMARK(BM_EASCIIToWChar);
BENCHMARK(BM_IconvWin1251ToWChar);
BENCHMARK(BM_WCharToEASCII);
BENCHMARK(BM_IconvWCharToWin1251);
BENCHMARK(BM_ASCIIToWCharWithSystemLocale)->UseManualTime();
BENCHMARK(BM_BareIconvWin1251ToWChar)->UseManualTime();
BENCHMARK(BM_WCharToASCIIWithSystemLocale)->UseManualTime();
BENCHMARK(BM_BareIconvWCharToWin1251)->UseManualTime();
BENCHMARK(BM_WCharToUTF8)->UseManualTime();
BENCHMARK(BM_BareIconvWCharToUTF8)->UseManualTime();
BENCHMARK(BM_UTF8ToWChar)->UseManualTime();
BENCHMARK(BM_BareIconvUTF8ToWChar)->UseManualTime();
BENCHMARK(BM_WCharToUCS2)->UseManualTime();
BENCHMARK(BM_BareIconvWCharToUCS2)->UseManualTime();
BENCHMARK(BM_UCS2ToWChar)->UseManualTime();
BENCHMARK(BM_BareIconvUCS2ToWChar)->UseManualTime();

// Within 1.2 times the bare calls' time is a ratio of at least 1 / 1.2.
constexpr double cWithinBareIconv = 1 / 1.2;

[[maybe_unused]] const int cRows =
    AddComparison({"EASCIIToWChar 1 MiB", "BM_EASCIIToWChar", "BM_IconvWin1251ToWChar", 2.0}) +
    AddComparison({"WCharToEASCII 1 MiB", "BM_WCharToEASCII", "BM_IconvWCharToWin1251", 2.0}) +
    AddComparison({"ASCIIToWCharWithSystemLocale 100", "BM_ASCIIToWCharWithSystemLocale/manual_time",
                   "BM_BareIconvWin1251ToWChar/manual_time", cWithinBareIconv}) +
    AddComparison({"WCharToASCIIWithSystemLocale 100", "BM_WCharToASCIIWithSystemLocale/manual_time",
                   "BM_BareIconvWCharToWin1251/manual_time", cWithinBareIconv}) +
    AddComparison({"WCharToUTF8 100", "BM_WCharToUTF8/manual_time", "BM_BareIconvWCharToUTF8/manual_time",
                   cWithinBareIconv}) +
    AddComparison({"UTF8ToWChar 100", "BM_UTF8ToWChar/manual_time", "BM_BareIconvUTF8ToWChar/manual_time",
                   cWithinBareIconv}) +
    AddComparison({"WCharToUCS2 100", "BM_WCharToUCS2/manual_time", "BM_BareIconvWCharToUCS2/manual_time",
                   cWithinBareIconv}) +
    AddComparison({"UCS2ToWChar 100", "BM_UCS2ToWChar/manual_time", "BM_BareIconvUCS2ToWChar/manual_time",
                   cWithinBareIconv});

}  // namespace
