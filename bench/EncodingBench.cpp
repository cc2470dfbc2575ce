// Hexadecimal and Base64 of quan::Buffer beside OpenSSL's encoders and decoders, on random
// bytes of 64 KiB (cache-resident) and 16 MiB (memory-bound).
#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench/Comparison.h"
#include "quan/Buffer.h"

namespace {

// These values, 65536 and 16777216, also become the suffixes of the benchmark names. Even the
// Base64 text of the larger one, 22,369,624 characters, fits the int lengths that the EVP calls
// take.
constexpr std::int64_t cSmall = 64 << 10;
constexpr std::int64_t cLarge = 16 << 20;

// The fixed seed yields the same bytes on every call, so both sides of a pair work on identical
// input. Only the low eight bits of each generated number are kept.
std::vector<unsigned char> RandomBytes(std::int64_t size) {
    std::mt19937 generator(20240607);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(size));
    for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(generator());
    return bytes;
}

// The buffer is given the address of the vector's own storage, so keep the vector alive and do not
// resize it while the buffer is in use.
quan::Buffer ViewOf(std::vector<unsigned char>& bytes) { return quan::Buffer(bytes.data(), bytes.size()); }

// Counts the raw bytes, not the characters of the text, for encoders and decoders alike, which
// makes their throughputs comparable. Call it after the loop, when the iteration count is final.
void Account(benchmark::State& state) { state.SetBytesProcessed(state.iterations() * state.range(0)); }

// ---- Base64 ----

void BM_ToBase64(benchmark::State& state) {
    std::vector<unsigned char> bytes = RandomBytes(state.range(0));
    const quan::Buffer buffer = ViewOf(bytes);
    // DoNotOptimize makes the returned text count as used, so the compiler cannot drop the work.
    // The input is prepared before the loop and stays out of the measured time.
    for (auto _ : state) benchmark::DoNotOptimize(buffer.ToBase64(0, ""));
    Account(state);
}

// The row of this benchmark is also held against BM_OpenSSLEncodeBlock, which writes one unbroken
// line.
void BM_ToBase64Lines(benchmark::State& state) {
    std::vector<unsigned char> bytes = RandomBytes(state.range(0));
    const quan::Buffer buffer = ViewOf(bytes);
    for (auto _ : state) benchmark::DoNotOptimize(buffer.ToBase64(76, "\r\n"));
    Account(state);
}

// The references allocate their output per call, as a caller who wants a new text from
// each call must, so that both sides pay for the allocation and the first touch of it.
void BM_OpenSSLEncodeBlock(benchmark::State& state) {
    const std::vector<unsigned char> bytes = RandomBytes(state.range(0));
    // Four characters for every started group of three bytes, plus the terminating NUL that
    // EVP_EncodeBlock writes: 65,536 bytes give 21,846 groups, 87,384 characters and so 87,385
    // bytes.
    const std::size_t textSize = (bytes.size() + 2) / 3 * 4 + 1;
    for (auto _ : state) {
        auto* text = static_cast<unsigned char*>(std::malloc(textSize));
        if (text == nullptr) {
            state.SkipWithError("malloc failed");
            // Leaves the loop at once, since the encoder would otherwise write through the null
            // pointer.
            break;
        }
        benchmark::DoNotOptimize(EVP_EncodeBlock(text, bytes.data(), static_cast<int>(bytes.size())));
        // Makes the bytes written count as observed before they are freed.
        benchmark::ClobberMemory();
        std::free(text);
    }
    Account(state);
}

// Both decoders read the text made here by our own encoder, so they are timed on the same
// characters.
std::string Base64Of(std::int64_t size) {
    std::vector<unsigned char> bytes = RandomBytes(size);
    return ViewOf(bytes).ToBase64(0, "");
}

void BM_FromBase64(benchmark::State& state) {
    const std::string text = Base64Of(state.range(0));
    std::vector<unsigned char> bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // Set to the full capacity again for each call, so that none depends on what an earlier
        // one left in it.
        std::uint64_t size = bytes.size();
        if (quan::Buffer::FromBase64(text.data(), text.size(), size, bytes.data()) != quan::SUCCESS) {
            // This marks the run as an error; RecordingReporter then stores no time for it, and
            // the row is missing from the closing table.
            state.SkipWithError("FromBase64 failed");
        }
        benchmark::ClobberMemory();
    }
    Account(state);
}

void BM_OpenSSLDecodeBlock(benchmark::State& state) {
    const std::string text = Base64Of(state.range(0));
    // EVP_DecodeBlock writes three bytes for every four characters and turns padding into zero
    // bytes. The 87,384 characters of the small input thus give 65,538 bytes, two more than went
    // in, and an array of the exact size would overflow.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(state.range(0)) + 3);
    const unsigned char* in = reinterpret_cast<const unsigned char*>(text.data());
    for (auto _ : state) {
        if (EVP_DecodeBlock(bytes.data(), in, static_cast<int>(text.size())) < 0) {
            state.SkipWithError("EVP_DecodeBlock failed");
        }
        benchmark::ClobberMemory();
    }
    Account(state);
}

// ---- Hexadecimal ----

void BM_ToHex(benchmark::State& state) {
    std::vector<unsigned char> bytes = RandomBytes(state.range(0));
    const quan::Buffer buffer = ViewOf(bytes);
    for (auto _ : state) benchmark::DoNotOptimize(buffer.ToHex(0, 0, ""));
    Account(state);
}

void BM_OpenSSLBufToHex(benchmark::State& state) {
    const std::vector<unsigned char> bytes = RandomBytes(state.range(0));
    // Two digits per byte and the terminating NUL: 65,536 bytes need 131,073.
    const std::size_t textSize = bytes.size() * 2 + 1;
    for (auto _ : state) {
        auto* text = static_cast<char*>(std::malloc(textSize));
        if (text == nullptr) {
            state.SkipWithError("malloc failed");
            break;
        }
        std::size_t length = 0;
        // A '\0' as the separator asks for digits with nothing between them.
        if (OPENSSL_buf2hexstr_ex(text, textSize, &length, bytes.data(), bytes.size(), '\0') != 1) {
            state.SkipWithError("OPENSSL_buf2hexstr_ex failed");
        }
        benchmark::ClobberMemory();
        std::free(text);
    }
    Account(state);
}

// OPENSSL_hexstr2buf_ex is called without a separator, so this text must consist of digit pairs
// alone for both decoders to accept it.
std::string HexOf(std::int64_t size) {
    std::vector<unsigned char> bytes = RandomBytes(size);
    return ViewOf(bytes).ToHex(0, 0, "");
}

void BM_FromHex(benchmark::State& state) {
    const std::string text = HexOf(state.range(0));
    std::vector<unsigned char> bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::uint64_t size = bytes.size();
        if (quan::Buffer::FromHex(text.c_str(), size, bytes.data()) != quan::SUCCESS) {
            state.SkipWithError("FromHex failed");
        }
        benchmark::ClobberMemory();
    }
    Account(state);
}

void BM_OpenSSLHexToBuf(benchmark::State& state) {
    const std::string text = HexOf(state.range(0));
    // Two digits give exactly one byte, so unlike Base64 decoding this needs no spare room.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        std::size_t length = 0;
        if (OPENSSL_hexstr2buf_ex(bytes.data(), bytes.size(), &length, text.c_str(), '\0') != 1) {
            state.SkipWithError("OPENSSL_hexstr2buf_ex failed");
        }
        benchmark::ClobberMemory();
    }
    Account(state);
}

// Each Arg is what range(0) returns and is appended to the name, as in "BM_ToBase64/65536".
// Compare rebuilds these names from the same constants, so a size changed only here would lose its
// row.
BENCHMARK(BM_ToBase64)->Arg(cSmall)->Arg(cLarge);
BENCHMARK(BM_ToBase64Lines)->Arg(cSmall)->Arg(cLarge);
BENCHMARK(BM_OpenSSLEncodeBlock)->Arg(cSmall)->Arg(cLarge);
BENCHMARK(BM_FromBase64)->Arg(cSmall)->Arg(cLarge);
BENCHMARK(BM_OpenSSLDecodeBlock)->Arg(cSmall)->Arg(cLarge);
BENCHMARK(BM_ToHex)->Arg(cSmall)->Arg(cLarge);
BENCHMARK(BM_OpenSSLBufToHex)->Arg(cSmall)->Arg(cLarge);
BENCHMARK(BM_FromHex)->Arg(cSmall)->Arg(cLarge);
BENCHMARK(BM_OpenSSLHexToBuf)->Arg(cSmall)->Arg(cLarge);

/// The rows of one operation at both sizes; the goal holds at `goalFrom` bytes and above.
int Compare(const std::string& label, const std::string& ours, const std::string& reference, double goal,
            std::int64_t goalFrom) {
    for (const std::int64_t size : {cSmall, cLarge}) {
        const std::string arg = "/" + std::to_string(size);
        const std::string sizeLabel = size == cSmall ? " 64 KiB" : " 16 MiB";
        // With goalFrom at cLarge the 64 KiB row gets goal 0 and is printed without a verdict;
        // with cSmall both rows are held to the goal.
        AddComparison({label + sizeLabel, ours + arg, reference + arg, size >= goalFrom ? goal : 0});
    }
    // The value means nothing; it lets the calls stand in the initialiser below.
    return 0;
}

// Initialising this constant registers the rows before main prints them. The sum only strings the
// calls together, and as C++ leaves the order of its operands open, the order of the operations in
// the table is not fixed.
[[maybe_unused]] const int cRows =
    Compare("ToBase64(0, \"\")", "BM_ToBase64", "BM_OpenSSLEncodeBlock", 1.5, cLarge) +
    Compare("ToBase64(76, \"\\r\\n\")", "BM_ToBase64Lines", "BM_OpenSSLEncodeBlock", 1.5, cLarge) +
    Compare("FromBase64", "BM_FromBase64", "BM_OpenSSLDecodeBlock", 1.0, cLarge) +
    Compare("ToHex(0, 0, \"\")", "BM_ToHex", "BM_OpenSSLBufToHex", 1.5, cSmall) +
    Compare("FromHex", "BM_FromHex", "BM_OpenSSLHexToBuf", 4.0, cSmall);

}  // namespace
