// Hexadecimal and Base64: on arbitrary text the measuring pass and the decoding pass agree
// on the length and the result code, and the buffer forms decode exactly what the static
// decoders do; any bytes encoded with any grouping, line length and white-space separator
// decode back to the same bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "quan/Buffer.h"
#include "tests/support/FuzzCheck.h"

namespace {

// The size is tested first so that the data pointer of an empty buffer, which may be null, is not
// handed to the string constructor.
std::string BytesOf(const quan::Buffer& buffer) {
    return buffer.size == 0 ? std::string()
                            : std::string(reinterpret_cast<const char*>(buffer.data), buffer.size);
}

// The count is passed apart because the vectors here have spare room: it is the length the decoder
// reported and must not exceed bytes.size().
std::string BytesOf(const std::vector<unsigned char>& bytes, std::uint64_t size) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), size);
}

// The first call passes a null output to measure, and its result code becomes the reference for
// the static and owning forms that follow. The decoder gets no length, so it sees the text up to
// its first zero byte.
void CheckHexDecoding(const std::string& text) {
    std::uint64_t measured = 0;
    const TResult measuring = quan::Buffer::FromHex(text.c_str(), measured, nullptr);

    // Room for every pair the text could hold, so that only malformed text can fail.
    std::vector<unsigned char> out(text.size() / 2 + 1);
    // This holds the room on entry and the decoded length on return. For "4a4b" the room is 4 / 2
    // + 1 = 3 and filled comes back as 2. The extra byte also keeps out.data() non-null for empty
    // text, where null would mean measuring.
    std::uint64_t filled = out.size();
    const TResult filling = quan::Buffer::FromHex(text.c_str(), filled, out.data());
    FUZZ_CHECK(filling == measuring, "hex: measuring and decoding agree on the result");

    quan::BufferDynamic dynamic;
    FUZZ_CHECK(dynamic.FromHex(text.c_str()) == measuring, "hex: the owning buffer agrees on the result");
    if (measuring != quan::SUCCESS) {
        FUZZ_CHECK(measuring == quan::ERROR_DATA, "hex: malformed text is ERROR_DATA");
        FUZZ_CHECK(dynamic.size == 0, "hex: a failed decode leaves the owning buffer alone");
        return;
    }
    FUZZ_CHECK(filled == measured, "hex: measuring and decoding agree on the length");
    const std::string decoded = BytesOf(out, filled);
    FUZZ_CHECK(BytesOf(dynamic) == decoded, "hex: the owning buffer decodes the same bytes");

    // The view covers the measured bytes and the one after them is a guard: with 2 decoded bytes,
    // exact holds 3 and exact[2] must still be 0x5A afterwards.
    std::vector<unsigned char> exact(measured + 1, 0x5A);
    quan::Buffer view(exact.data(), measured);
    FUZZ_CHECK(view.FromHex(text.c_str()) == quan::SUCCESS, "hex: a view of the measured size decodes");
    FUZZ_CHECK(BytesOf(view) == decoded && exact[measured] == 0x5A,
               "hex: the view gets the bytes and no more");
    // With nothing decoded there is no smaller size to try, and the unsigned measured - 1 would
    // wrap round to a huge number.
    if (measured > 0) {
        std::uint64_t tooSmall = measured - 1;
        FUZZ_CHECK(quan::Buffer::FromHex(text.c_str(), tooSmall, out.data()) == quan::ERROR_DATA &&
                       tooSmall == measured - 1,
                   "hex: one byte too little room is refused and the size kept");
        // The view form reports short room as ERROR_SIZE, while the static decoder above reports
        // it as ERROR_DATA, so the two checks expect different codes.
        quan::Buffer small(exact.data(), measured - 1);
        FUZZ_CHECK(small.FromHex(text.c_str()) == quan::ERROR_SIZE,
                   "hex: a view of another size is ERROR_SIZE");
    }
}

// Follows the steps of CheckHexDecoding, but passes the length explicitly, so that text after a
// zero byte is handed over too. Short room is ERROR_SIZE here even from the static decoder.
void CheckBase64Decoding(const std::string& text) {
    std::uint64_t measured = 0;
    const TResult measuring = quan::Buffer::FromBase64(text.data(), text.size(), measured, nullptr);

    // Four characters carry at most three bytes, so the text's own length is ample: 8 characters
    // give up to 6 bytes and get room for 9.
    std::vector<unsigned char> out(text.size() + 1);
    std::uint64_t filled = out.size();
    const TResult filling = quan::Buffer::FromBase64(text.data(), text.size(), filled, out.data());
    FUZZ_CHECK(filling == measuring, "base64: measuring and decoding agree on the result");

    quan::BufferDynamic dynamic;
    FUZZ_CHECK(dynamic.FromBase64(text.data(), text.size()) == measuring,
               "base64: the owning buffer agrees on the result");
    if (measuring != quan::SUCCESS) {
        FUZZ_CHECK(measuring == quan::ERROR_DATA, "base64: malformed text is ERROR_DATA");
        FUZZ_CHECK(dynamic.size == 0, "base64: a failed decode leaves the owning buffer alone");
        return;
    }
    FUZZ_CHECK(filled == measured, "base64: measuring and decoding agree on the length");
    const std::string decoded = BytesOf(out, filled);
    FUZZ_CHECK(BytesOf(dynamic) == decoded, "base64: the owning buffer decodes the same bytes");
    if (measured > 0) {
        std::uint64_t tooSmall = measured - 1;
        FUZZ_CHECK(
            quan::Buffer::FromBase64(text.data(), text.size(), tooSmall, out.data()) == quan::ERROR_SIZE &&
                tooSmall == measured - 1,
            "base64: one byte too little room is ERROR_SIZE and the size kept");
    }
}

// The settings are drawn before the data because ConsumeRemainingBytesAsString takes all that is
// left. Changing the order or the ranges changes what saved inputs mean.
void CheckRoundTrips(FuzzedDataProvider& input) {
    static const char* const cHexSeparators[] = {"", "\n", "\r\n", " ", "\t", " \t\r\n"};
    static const char* const cBase64Separators[] = {"", "\n", "\r\n", " ", nullptr};
    const std::uint64_t groupSize = input.ConsumeIntegralInRange<std::uint64_t>(0, 9);
    const std::uint64_t groupsPerLine = input.ConsumeIntegralInRange<std::uint64_t>(0, 5);
    const char* hexSeparator = input.PickValueInArray(cHexSeparators);
    const std::uint64_t lineLength = input.ConsumeIntegralInRange<std::uint64_t>(0, 80);
    const char* base64Separator = input.PickValueInArray(cBase64Separators);
    std::string bytes = input.ConsumeRemainingBytesAsString();
    // The view points into the string's own storage, so bytes must outlive it and keep its length;
    // it is not const because the view is given a pointer to writable bytes.
    quan::Buffer view(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());

    const std::string hex = view.ToHex(groupSize, groupsPerLine, hexSeparator);
    if (!bytes.empty()) {
        quan::BufferDynamic decoded;
        FUZZ_CHECK(decoded.FromHex(hex.c_str()) == quan::SUCCESS, "hex: encoded bytes decode");
        FUZZ_CHECK(BytesOf(decoded) == bytes, "hex: encoded bytes decode to themselves");
    } else {
        FUZZ_CHECK(hex.empty(), "hex: no bytes encode to no text");
    }

    const std::string base64 = view.ToBase64(lineLength, base64Separator);
    quan::BufferDynamic decoded;
    FUZZ_CHECK(decoded.FromBase64(base64.data(), base64.size()) == quan::SUCCESS,
               "base64: encoded bytes decode");
    FUZZ_CHECK(BytesOf(decoded) == bytes, "base64: encoded bytes decode to themselves");

    // The code-page transcodings keep the length up to the first zero byte.
    const std::string::size_type zero = std::strlen(bytes.c_str());
    // For the bytes 41 42 00 43, zero is 2 and both results must have two characters.
    FUZZ_CHECK(view.ToDos().size() == zero && view.ToWin().size() == zero, "transcoding keeps every byte");
    view.ToHexW(groupSize, groupsPerLine);
}

}  // namespace

// Each input runs one of three checks. The selector range is inclusive, so 2 reaches the default
// branch, and a further case needs a wider range.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    switch (input.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
        CheckHexDecoding(input.ConsumeRemainingBytesAsString());
        break;
    case 1:
        CheckBase64Decoding(input.ConsumeRemainingBytesAsString());
        break;
    default:
        CheckRoundTrips(input);
        break;
    }
    return 0;
}
