/*
 * Checks the hexadecimal, Base64 and code page conversions of quan::Buffer against literal
 * results, against output rebuilt in a slower way, and by round trips. Test data starts as a
 * std::string, is passed to the encoders through View, and comes back as a string through Bytes or
 * the two Decode helpers. Those helpers call a static decoder twice, first to measure and then to
 * fill, while other tests call it directly to pin down what stays in the output and in the size
 * after a failure. The member decoders are held to a stricter rule: a rejected text leaves the old
 * bytes in place. The random data has fixed seeds, so a failure repeats from run to run.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "quan/Buffer.h"

namespace {

// An empty buffer is answered without looking at its data pointer, which can be null: a
// BufferDynamic that has decoded an empty Base64 text is in that state.
std::string Bytes(const quan::Buffer& buffer) {
    return buffer.size == 0 ? std::string()
                            : std::string(reinterpret_cast<const char*>(buffer.data), buffer.size);
}

/// A view of the characters of `text`, which must outlive it.
quan::Buffer View(std::string& text) {
    // For an empty string, &text[0] refers to the terminator, so the view has size zero but a
    // pointer that is not null.
    return quan::Buffer(reinterpret_cast<unsigned char*>(&text[0]), text.size());
}

// The same size and seed give the same bytes on every platform, because the standard fixes the
// output of std::mt19937. Each draw has 32 bits, of which the cast keeps the low eight.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 generator(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(generator());
    return bytes;
}

/// Decodes with the static decoder in both modes, as a caller measuring first would.
TResult DecodeHex(const char* text, std::string& bytes) {
    std::uint64_t size = 0;
    // A null output asks for the decoded length alone. A text rejected here leaves `bytes` as the
    // caller passed it.
    const TResult measured = quan::Buffer::FromHex(text, size, nullptr);
    if (measured != quan::SUCCESS) return measured;
    bytes.assign(size, '\0');
    // On the way in, size is the room available; on the way out, it is the number of bytes
    // written, so the two passes must agree. For a blank text the string is empty, but its address
    // is still not null, so this call does not turn into a second measurement.
    const TResult filled = quan::Buffer::FromHex(text, size, reinterpret_cast<unsigned char*>(&bytes[0]));
    EXPECT_EQ(bytes.size(), size);
    return filled;
}

// The length is passed explicitly, so a zero character inside the text reaches the decoder instead
// of ending the text, as it would in DecodeHex.
TResult DecodeBase64(const std::string& text, std::string& bytes) {
    std::uint64_t size = 0;
    const TResult measured = quan::Buffer::FromBase64(text.data(), text.size(), size, nullptr);
    if (measured != quan::SUCCESS) return measured;
    bytes.assign(size, '\0');
    const TResult filled =
        quan::Buffer::FromBase64(text.data(), text.size(), size, reinterpret_cast<unsigned char*>(&bytes[0]));
    EXPECT_EQ(bytes.size(), size);
    return filled;
}

// A view far larger than any output can be; the encoders must refuse it before reading.
unsigned char oneByte = 0;
// The view claims 2^62 bytes but has one byte behind it, so an encoder that started reading would
// run out of bounds.
const quan::Buffer cHugeView(&oneByte, std::uint64_t{1} << 62);

// ---- Hexadecimal ----

TEST(ToHex, GroupsBytesAndBreaksLines) {
    // clang-format off
    const struct {
        // The first case needs the constructor with a length, because its last byte is zero and a
        // plain literal would stop before it.
        std::string bytes;
        // A full group is followed by a space, and a full line of groups by the separator as well;
        // a partial group at the end gets neither. With 2 and 2, five bytes give "01AB ", "FF10 ",
        // the line break, then a bare "00". A group size of zero turns off grouping and line
        // breaks, and zero groups per line turns off just the breaks.
        std::uint64_t groupSize, groupsPerLine;
        const char* separator;
        std::string hex;
    } cases[] = {
        {std::string("\x01\xAB\xFF\x10\x00", 5), 2, 2, "\n", "01AB FF10 \n00"},
        {"\x01\xAB\xFF", 1, 0, "\n", "01 AB FF "},
        {"\x01\xAB\xFF", 0, 5, "\n", "01ABFF"},
        {"\x01\xAB\xFF\x10", 1, 2, "\r\n", "01 AB \r\nFF 10 \r\n"},
        {"\x01\xAB\xFF\x10", 3, 1, "", "01ABFF 10"},
        {"\x7F\x80", 4, 1, "|", "7F80"},
        {"", 2, 2, "\n", ""},
    };
    // clang-format on
    for (auto& c : cases) {
        // View needs a string it can modify, and the cases are const, so it works on a copy.
        std::string bytes = c.bytes;
        EXPECT_EQ(c.hex, View(bytes).ToHex(c.groupSize, c.groupsPerLine, c.separator))
            << c.groupSize << "/" << c.groupsPerLine << " -> '" << c.hex << "'";
    }
}

// Bytes from 0x80 up are negative where char is signed, so this also shows that the encoder does
// not extend the sign into its digits.
TEST(ToHex, EveryByteHasTwoUpperCaseDigits) {
    std::string bytes(256, '\0');
    for (int i = 0; i < 256; ++i) bytes[i] = static_cast<char>(i);
    const std::string hex = View(bytes).ToHex(0, 0, "");
    // This has to be an ASSERT: with a shorter text, the substr calls below could start past the
    // end and throw.
    ASSERT_EQ(512u, hex.size());
    for (int i = 0; i < 256; ++i) {
        char expected[3];
        std::snprintf(expected, sizeof expected, "%02X", i);
        EXPECT_EQ(expected, hex.substr(2 * i, 2));
    }
}

TEST(ToHex, WideFormBreaksLinesWithLineFeed) {
    std::string bytes("\x01\xAB\xFF\x10\x00", 5);
    // The wide form takes no separator argument; the break after the second group is a fixed line
    // feed.
    EXPECT_EQ(L"01AB FF10 \n00", View(bytes).ToHexW(2, 2));
    EXPECT_EQ(L"", quan::Buffer().ToHexW(1, 1));
}

TEST(ToHex, UnallocatableOutputThrowsMem) {
    // Without grouping the output would be 2^63 characters. With groups of one byte and one group
    // per line, a byte takes four characters ("01 \n"), and 4 * 2^62 is 2^64, which wraps to zero
    // in 64 bits. A length computed without an overflow check would then look tiny and the
    // allocation would succeed.
    for (std::uint64_t groupSize : {0, 1}) {
        try {
            cHugeView.ToHex(groupSize, 1, "\n");
            // FAIL leaves the test at once, so the next group size is not tried. An exception of
            // another type passes the handler below and is reported by the test framework.
            FAIL() << "no exception";
        } catch (const quan::Exception& e) {
            EXPECT_EQ(quan::ERROR_MEM, e.code);
        }
    }
}

TEST(FromHex, DecodesOrRejectsText) {
    // clang-format off
    const struct {
        // Space, tab, carriage return and line feed are skipped before, between and after pairs,
        // but may not split a pair; a vertical tab is refused. A text of nothing but white space
        // decodes to zero bytes, while an empty text is an error.
        const char* text;
        TResult result;
        std::string bytes;
    } cases[] = {
        {"ab cd", quan::SUCCESS, "\xAB\xCD"},
        {" 0aFf ", quan::SUCCESS, "\x0A\xFF"},
        {"AB\tCD\r\n", quan::SUCCESS, "\xAB\xCD"},
        {"  ", quan::SUCCESS, ""},
        {"0123456789abcdefABCDEF", quan::SUCCESS, "\x01\x23\x45\x67\x89\xAB\xCD\xEF\xAB\xCD\xEF"},
        {"A", quan::ERROR_DATA, ""},
        {"", quan::ERROR_DATA, ""},
        {"ABC", quan::ERROR_DATA, ""},
        {"A B", quan::ERROR_DATA, ""},
        {"AG", quan::ERROR_DATA, ""},
        {"AB\vCD", quan::ERROR_DATA, ""},
        {"AB CD x", quan::ERROR_DATA, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string bytes;
        EXPECT_EQ(c.result, DecodeHex(c.text, bytes)) << "'" << c.text << "'";
        // The expected bytes of rejected texts are placeholders and are not compared.
        if (c.result == quan::SUCCESS) {
            EXPECT_EQ(c.bytes, bytes) << "'" << c.text << "'";
        }
    }
}

TEST(FromHex, StaticDecoderWritesAsItGoes) {
    unsigned char out[3] = {0, 0, 0};
    std::uint64_t size = 3;
    // Two pairs are decoded before "ZZ" is met, so their bytes are already in the output. The size
    // still holds the room of 3, not the count written, so after an error it says nothing about
    // how much of the output changed.
    EXPECT_EQ(quan::ERROR_DATA, quan::Buffer::FromHex("ABCD ZZ", size, out));
    EXPECT_EQ(3u, size);
    EXPECT_EQ(0, std::memcmp(out, "\xAB\xCD\x00", 3));

    // More pairs than the room allows is malformed text, with the room filled.
    size = 1;
    EXPECT_EQ(quan::ERROR_DATA, quan::Buffer::FromHex("1122", size, out));
    EXPECT_EQ(1u, size);
    EXPECT_EQ(0x11, out[0]);

    // On success the size changes from the room, 3, to the count written, 2.
    size = 3;
    EXPECT_EQ(quan::SUCCESS, quan::Buffer::FromHex("0102", size, out));
    EXPECT_EQ(2u, size);
}

TEST(FromHex, LongRunsOfDigitsKeepTheExactRules) {
    // 64 digits make 32 bytes of 0xAA. The faults are placed after this run, so that a decoder
    // taking many digits at a time must still judge the remaining characters one by one.
    const std::string digits(64, 'a');
    std::string bytes;
    EXPECT_EQ(quan::ERROR_DATA, DecodeHex((digits + "b").c_str(), bytes));   // odd count
    EXPECT_EQ(quan::ERROR_DATA, DecodeHex((digits + "\v").c_str(), bytes));  // not white space
    ASSERT_EQ(quan::SUCCESS, DecodeHex((digits + " 0F\t").c_str(), bytes));
    EXPECT_EQ(std::string(32, '\xAA') + "\x0F", bytes);

    // The array is much larger than the stated room. The 35 zero bytes after the first five show
    // that decoding a block of digits does not spill past the room.
    unsigned char out[40] = {};
    std::uint64_t size = 5;  // less room than a run of digits holds
    EXPECT_EQ(quan::ERROR_DATA, quan::Buffer::FromHex(digits.c_str(), size, out));
    EXPECT_EQ(std::string(5, '\xAA') + std::string(35, '\0'), std::string(reinterpret_cast<char*>(out), 40));
}

TEST(FromHex, StrayCharacterAnywhereInALongRunIsRefused) {
    const std::string digits = "0123456789abcdefABCDEF0123456789fedcba9876543210FEDCBA0123456789";
    // clang-format off
    const std::string decoded = "\x01\x23\x45\x67\x89\xAB\xCD\xEF" "\xAB\xCD\xEF\x01\x23\x45\x67\x89"
                                "\xFE\xDC\xBA\x98\x76\x54\x32\x10" "\xFE\xDC\xBA\x01\x23\x45\x67\x89";
    // clang-format on
    for (std::size_t position = 0; position < digits.size(); ++position) {
        // The first six apart from 'P' are the direct neighbours of the ranges 0-9, A-F and a-f,
        // where a range check that is off by one would show. 0xB0 is '0' with the top bit set,
        // which catches a decoder that drops that bit.
        for (char stray : {'G', 'g', ':', '/', '@', '`', 'P', '\v', '\x80', '\xB0'}) {
            std::string text = digits;
            text[position] = stray;
            std::string bytes;
            EXPECT_EQ(quan::ERROR_DATA, DecodeHex(text.c_str(), bytes)) << position << " " << int(stray);
        }
        // White space between pairs is skipped; inside a pair it splits the pair.
        std::string spaced = digits;
        // An even position lies before a pair, an odd one inside it. The odd case inserts two
        // characters, so the text length stays even (66) and the split pair cannot be noticed from
        // the length alone.
        spaced.insert(position, position % 2 == 0 ? " " : "\n ");
        std::string bytes;
        if (position % 2 == 0) {
            ASSERT_EQ(quan::SUCCESS, DecodeHex(spaced.c_str(), bytes)) << position;
            EXPECT_EQ(decoded, bytes) << position;
        } else {
            EXPECT_EQ(quan::ERROR_DATA, DecodeHex(spaced.c_str(), bytes)) << position;
        }
    }
}

TEST(FromHex, BufferDecodesOnlyTextOfItsSize) {
    unsigned char bytes[2] = {1, 2};
    quan::Buffer view(bytes, 2);
    // The text decodes to three bytes and the view holds two.
    EXPECT_EQ(quan::ERROR_SIZE, view.FromHex("ABCDEF"));
    EXPECT_EQ(quan::ERROR_DATA, view.FromHex("ABCDEFZ"));  // validation comes first
    EXPECT_EQ(quan::ERROR_DATA, view.FromHex("ABZZ"));
    // "ABZZ" begins with a valid pair, yet nothing was written, unlike with the static decoder,
    // which stores bytes before it meets the fault.
    EXPECT_EQ(0, std::memcmp(bytes, "\x01\x02", 2));
    EXPECT_EQ(quan::SUCCESS, view.FromHex("ABCD"));
    EXPECT_EQ(0, std::memcmp(bytes, "\xAB\xCD", 2));
}

TEST(FromHex, BufferDynamicTakesTheDecodedLength) {
    quan::BufferDynamic buffer;
    // Calling through the base reference makes sure that the override of BufferDynamic runs, which
    // may change the size, where a plain Buffer answers ERROR_SIZE.
    quan::Buffer& asBuffer = buffer;
    EXPECT_EQ(quan::SUCCESS, asBuffer.FromHex("010203"));
    EXPECT_EQ("\x01\x02\x03", Bytes(buffer));
    unsigned char* block = buffer.data;
    EXPECT_EQ(quan::SUCCESS, asBuffer.FromHex("040506"));
    EXPECT_EQ(block, buffer.data);  // same length, same block
    EXPECT_EQ("\x04\x05\x06", Bytes(buffer));
    EXPECT_EQ(quan::ERROR_DATA, asBuffer.FromHex("0708 9"));
    // A rejected text leaves both the contents and the size from the previous decoding.
    EXPECT_EQ("\x04\x05\x06", Bytes(buffer));
    EXPECT_EQ(quan::SUCCESS, asBuffer.FromHex("  "));
    EXPECT_EQ(0u, buffer.size);
}

TEST(FromHex, RoundTripsEveryGrouping) {
    for (std::size_t size : {0, 1, 2, 3, 7, 16, 33}) {
        std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        // Zero is included for both parameters, so the round trip also covers ungrouped text and
        // text without line breaks.
        for (std::uint64_t groupSize = 0; groupSize <= 5; ++groupSize) {
            for (std::uint64_t groupsPerLine = 0; groupsPerLine <= 3; ++groupsPerLine) {
                const std::string hex = View(bytes).ToHex(groupSize, groupsPerLine, "\r\n");
                std::string decoded;
                const TResult expected = size == 0 ? quan::ERROR_DATA : quan::SUCCESS;  // empty text
                ASSERT_EQ(expected, DecodeHex(hex.c_str(), decoded)) << "'" << hex << "'";
                if (size != 0) {
                    EXPECT_EQ(bytes, decoded) << "'" << hex << "'";
                }
            }
        }
    }
}

// ---- Base64 ----

TEST(ToBase64, EncodesPadsAndWrapsLines) {
    // clang-format off
    const struct {
        std::string bytes;
        // Lines are counted in output characters, padding included, so a break can fall inside a
        // group or between two padding signs: "TQ==" cut at 3 is "TQ=|=". The separator follows
        // each full line, even the last, but not a partial one. Zero means no breaks.
        std::uint64_t lineLength;
        // A null separator acts like an empty one.
        const char* separator;
        std::string text;
    } cases[] = {
        {"Man", 0, "", "TWFu"},
        {"Ma", 0, "", "TWE="},
        {"M", 0, "", "TQ=="},
        {"ManMa", 4, "\r\n", "TWFu\r\nTWE=\r\n"},
        {"M", 3, "|", "TQ=|="},
        {"Man", 4, nullptr, "TWFu"},
        {"ManMan", 5, "\n", "TWFuT\nWFu"},
        {"ManMan", 1, "-", "T-W-F-u-T-W-F-u-"},
        {"\xFB\xEF\xFF", 0, "", "++//"},
        {"", 4, "\r\n", ""},
        {"", 0, nullptr, ""},
    };
    // clang-format on
    for (auto& c : cases) {
        std::string bytes = c.bytes;
        EXPECT_EQ(c.text, View(bytes).ToBase64(c.lineLength, c.separator)) << "'" << c.text << "'";
    }
}

TEST(ToBase64, LinesAreThePlainTextCutEveryLineLength) {
    // Sizes and lengths also around the batches of lines that the encoder works in.
    for (std::size_t size : {1, 2, 3, 56, 57, 58, 113, 114, 1000, 12288, 12289, 30000}) {
        std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        // The unbroken text serves as the reference here; whether its characters are right is
        // checked by the next test.
        const std::string plain = View(bytes).ToBase64(0, "");
        for (std::uint64_t lineLength : {4, 8, 76, 5, 75, 77, 8192, 16384, 16388}) {
            for (const char* separator : {"\r\n", "|"}) {
                std::string expected;
                for (std::size_t at = 0; at < plain.size(); at += lineLength) {
                    expected += plain.substr(at, lineLength);
                    // A last piece shorter than the line length gets no separator.
                    if (plain.size() - at >= lineLength) expected += separator;
                }
                EXPECT_EQ(expected, View(bytes).ToBase64(lineLength, separator))
                    << size << " bytes, lines of " << lineLength;
            }
        }
    }
}

// The encoder's fast paths (whole blocks of bytes, then pairs of groups, then single groups)
// held against the alphabet applied six bits at a time, at every length around their steps.
TEST(ToBase64, MatchesSixBitsAtATimeAtEveryLength) {
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t size = 0; size <= 100; ++size) {
        std::string bytes = RandomBytes(size, static_cast<unsigned>(size) + 7);
        std::string expected;
        for (std::size_t at = 0; at < size; at += 3) {
            std::uint32_t group = 0;
            for (std::size_t i = 0; i < 3; ++i) {
                // Bytes missing from the last group count as zero. The cast to unsigned char keeps
                // a byte such as 0xFF from filling the upper bits of the group with ones.
                group = group << 8 | (at + i < size ? static_cast<unsigned char>(bytes[at + i]) : 0u);
            }
            // One remaining byte gives two characters and two remaining bytes give three; the rest
            // of the four is padding.
            const std::size_t characters = size - at >= 3 ? 4 : size - at + 1;
            for (std::size_t i = 0; i < 4; ++i) {
                // The shifts are 18, 12, 6 and 0. "Man" is 0x4D616E, which splits into 19, 22, 5
                // and 46, or "TWFu".
                expected += i < characters ? alphabet[(group >> (18 - 6 * i)) & 0x3F] : '=';
            }
        }
        EXPECT_EQ(expected, View(bytes).ToBase64(0, "")) << size << " bytes";
    }
}

TEST(ToBase64, UnallocatableOutputThrowsMem) {
    // The output would have over 6 * 10^18 characters with or without line breaks. That count
    // still fits in 64 bits, so here the refusal does not depend on noticing a wrapped length.
    for (std::uint64_t lineLength : {0, 76}) {
        try {
            cHugeView.ToBase64(lineLength, "\r\n");
            FAIL() << "no exception";
        } catch (const quan::Exception& e) {
            EXPECT_EQ(quan::ERROR_MEM, e.code);
        }
    }
}

TEST(FromBase64, DecodesTolerantlyOrRejects) {
    // clang-format off
    const struct {
        // Padding is accepted in the fourth place of a group, or in the third and fourth together.
        // Spaces and line ends may stand between characters, but a tab may not. The text is a
        // std::string so that one case can hold a zero character.
        std::string text;
        TResult result;
        std::string bytes;
    } cases[] = {
        {"TWFu", quan::SUCCESS, "Man"},
        {"TWE=", quan::SUCCESS, "Ma"},
        {"TQ==", quan::SUCCESS, "M"},
        {"TW Fu", quan::SUCCESS, "Man"},
        {"TWFu\r\nTWE=\r\n", quan::SUCCESS, "ManMa"},
        {"TQ==TWFu", quan::SUCCESS, "MMan"},  // padding does not end the text
        {"TQ", quan::SUCCESS, ""},
        {"TWFuTQ", quan::SUCCESS, "Man"},  // an incomplete last group is dropped
        {"TWFu!", quan::SUCCESS, "Man"},   // the last character is not examined
        {"TWF u", quan::SUCCESS, "Man"},   // white space before the fourth character
        {"", quan::SUCCESS, ""},
        {"++//", quan::SUCCESS, "\xFB\xEF\xFF"},
        {std::string("TW\0u", 4), quan::ERROR_DATA, ""},
        {"!WFu", quan::ERROR_DATA, ""},
        {"TW\tFu", quan::ERROR_DATA, ""},
        {"T=Fu", quan::ERROR_DATA, ""},
        {"=WFu", quan::ERROR_DATA, ""},
        {"TW=u", quan::ERROR_DATA, ""},
        {"TWF ", quan::ERROR_DATA, ""},  // white space cannot be the last, fourth character
        {"TWFuTW!u", quan::ERROR_DATA, ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::string bytes;
        EXPECT_EQ(c.result, DecodeBase64(c.text, bytes)) << "'" << c.text << "'";
        if (c.result == quan::SUCCESS) {
            EXPECT_EQ(c.bytes, bytes) << "'" << c.text << "'";
        }
    }
}

TEST(FromBase64, StaticDecoderReportsSizeAfterFillingTheRoom) {
    unsigned char out[4] = {0, 0, 0, 0};
    std::uint64_t size = 2;
    // "TWFu" needs three bytes. The two that fit are written before the error, and the size is
    // left at the room given.
    EXPECT_EQ(quan::ERROR_SIZE, quan::Buffer::FromBase64("TWFu", 4, size, out));
    EXPECT_EQ(2u, size);
    EXPECT_EQ(0, std::memcmp(out, "Ma\0\0", 4));

    size = 4;
    // The first group is stored before '!' stops the second one, and again the size keeps the
    // room.
    EXPECT_EQ(quan::ERROR_DATA, quan::Buffer::FromBase64("TWFuT!==", 8, size, out));
    EXPECT_EQ(4u, size);
    EXPECT_EQ(0, std::memcmp(out, "Man\0", 4));

    // Only `length` characters are read; the rest need not be Base64 or terminated.
    EXPECT_EQ(quan::SUCCESS, quan::Buffer::FromBase64("TQ==garbage", 4, size, out));
    EXPECT_EQ(1u, size);
}

TEST(FromBase64, LongRunsOfLettersKeepTheExactRules) {
    // 128 letters are 32 full groups, which decode to 96 bytes.
    const std::string letters(128, 'q');
    std::string bytes;
    EXPECT_EQ(quan::ERROR_DATA, DecodeBase64(letters + "q\tqq", bytes));
    ASSERT_EQ(quan::SUCCESS, DecodeBase64(letters + "qq", bytes));  // incomplete group dropped
    EXPECT_EQ(96u, bytes.size());

    unsigned char out[100] = {};
    // 50 is not a multiple of three: 16 groups give 48 bytes, and the 17th is cut after two.
    std::uint64_t size = 50;  // less room than the text decodes to
    EXPECT_EQ(quan::ERROR_SIZE, quan::Buffer::FromBase64(letters.data(), letters.size(), size, out));
    EXPECT_EQ(50u, size);
    // Compares with the bytes of the successful decoding above, so that call must come first.
    EXPECT_EQ(std::string(out, out + 50), bytes.substr(0, 50));
    EXPECT_EQ(0, out[50]);
}

TEST(FromBase64, StrayCharacterAnywhereInALongRunIsRefused) {
    // 96 bytes divide evenly into groups, so the text has 128 characters and no padding. It also
    // ends on a full group, so even its last character is examined, unlike the fifth one in
    // "TWFu!".
    std::string bytes = RandomBytes(96, 3);
    const std::string text = View(bytes).ToBase64(0, "");
    for (std::size_t position = 0; position < text.size(); ++position) {
        // The space is left out because it is tolerated between characters. '-' and '_' belong to
        // the URL variant of Base64, which is not accepted here. 0xC1 is 'A' with the top bit set.
        for (char stray : {'*', '-', '_', '\t', '\0', '\x80', '\xC1'}) {
            std::string strayed = text;
            strayed[position] = stray;
            std::string decoded;
            EXPECT_EQ(quan::ERROR_DATA, DecodeBase64(strayed, decoded)) << position << " " << int(stray);
        }
    }
}

TEST(FromBase64, BufferDecodesOnlyTextOfItsSize) {
    unsigned char bytes[3] = {1, 2, 3};
    quan::Buffer view(bytes, 3);
    // Two decoded bytes for a view of three: a text that is too short is refused just like one
    // that is too long.
    EXPECT_EQ(quan::ERROR_SIZE, view.FromBase64("TWE="));
    EXPECT_EQ(quan::ERROR_DATA, view.FromBase64("TW=u"));
    EXPECT_EQ(0, std::memcmp(bytes, "\x01\x02\x03", 3));
    EXPECT_EQ(quan::SUCCESS, view.FromBase64("TWFu"));
    EXPECT_EQ(0, std::memcmp(bytes, "Man", 3));
}

TEST(FromBase64, BufferDynamicTakesAFreshBlock) {
    quan::BufferDynamic buffer;
    quan::Buffer& asBuffer = buffer;
    EXPECT_EQ(quan::SUCCESS, asBuffer.FromBase64("TWFu"));  // through the virtual table
    EXPECT_EQ("Man", Bytes(buffer));
    // The padded group in the middle adds its single byte and decoding goes on, giving "M" and
    // then "Ma".
    EXPECT_EQ(quan::SUCCESS, asBuffer.FromBase64("TQ==TWE=", 8));
    EXPECT_EQ("MMa", Bytes(buffer));
    // The first group is valid and the second is not; the old contents survive whole, with no
    // partial result.
    EXPECT_EQ(quan::ERROR_DATA, asBuffer.FromBase64("TQ==T=E="));
    EXPECT_EQ("MMa", Bytes(buffer));
    EXPECT_EQ(quan::SUCCESS, asBuffer.FromBase64(""));
    // An empty Base64 text is a success and leaves no block, whereas the hexadecimal decoder
    // rejects an empty text.
    EXPECT_EQ(nullptr, buffer.data);
}

TEST(FromBase64, RoundTripsEveryLineLength) {
    for (std::size_t size : {0, 1, 2, 3, 4, 5, 47, 48, 49, 100}) {
        std::string bytes = RandomBytes(size, static_cast<unsigned>(size));
        // Lengths that are not multiples of four put separators inside groups, and the decoder has
        // to skip them there. A separator at the very end forms an incomplete group, which is
        // dropped.
        for (std::uint64_t lineLength = 0; lineLength <= 13; ++lineLength) {
            for (const char* separator : {"\r\n", "\n", " ", ""}) {
                const std::string text = View(bytes).ToBase64(lineLength, separator);
                std::string decoded;
                ASSERT_EQ(quan::SUCCESS, DecodeBase64(text, decoded)) << "'" << text << "'";
                EXPECT_EQ(bytes, decoded) << "'" << text << "'";
            }
        }
    }
}

TEST(FromBase64, WhiteSpaceAnywhereGivesTheSameBytes) {
    std::string bytes = RandomBytes(3000, 1);
    const std::string text = View(bytes).ToBase64(0, "");
    std::mt19937 generator(2);
    std::string spaced;
    // Before each character there is a one in eight chance of white space, drawn again after every
    // hit, so runs of several can occur.
    for (char c : text) {
        while (generator() % 8 == 0) spaced += " \r\n"[generator() % 3];
        spaced += c;
    }
    // Line ends after the last full group must not add bytes or cause an error.
    spaced += "\r\n";
    std::string decoded;
    ASSERT_EQ(quan::SUCCESS, DecodeBase64(spaced, decoded));
    EXPECT_EQ(bytes, decoded);
}

TEST(GetBase64Code, GivesTheValueOfEveryCharacter) {
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int value = 0; value < 64; ++value) EXPECT_EQ(value, quan::Buffer::GetBase64Code(alphabet[value]));
    // Padding has a code of its own outside 0 to 63, so it can be told apart both from a letter
    // and from the -1 of a foreign character.
    EXPECT_EQ(65, quan::Buffer::GetBase64Code('='));
    for (char c : {'*', ' ', '\0', '-', '_', '\xC0'}) EXPECT_EQ(-1, quan::Buffer::GetBase64Code(c)) << int(c);
}

// ---- Code pages ----

TEST(CodePages, RussianLettersChangeCodePage) {
    using Conversion = std::string (quan::Buffer::*)() const;
    // clang-format off
    const struct {
        const char* name;
        // A pointer to a const member function, so that one loop can run both directions.
        Conversion convert;
        // Bytes without a counterpart pass unchanged, such as 0x41 in both directions and 0xB0 in
        // ToWin.
        std::string in, out;
    } cases[] = {
        {"ToDos", &quan::Buffer::ToDos, "\xC0\xE0\xA8\xB8\x41", "\x80\xA0\xF0\xF1\x41"},
        {"ToWin", &quan::Buffer::ToWin, "\x80\xA0\xF0\xF1\xB0", "\xC0\xE0\xA8\xB8\xB0"},
        {"ToDos", &quan::Buffer::ToDos, std::string("\x41\x00\xC0", 3), "A"},  // a zero byte ends the text
        {"ToWin", &quan::Buffer::ToWin, std::string("\x41\x00\x80", 3), "A"},
        {"ToDos", &quan::Buffer::ToDos, "", ""},
    };
    // clang-format on
    for (auto& c : cases) {
        std::string bytes = c.in;
        const quan::Buffer view = View(bytes);
        EXPECT_EQ(c.out, (view.*c.convert)()) << c.name;
    }
}

TEST(CodePages, EveryLetterRoundTrips) {
    std::string win(reinterpret_cast<const char*>(quan::Buffer::cChars_ + 66), 66);
    std::string dos = View(win).ToDos();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(quan::Buffer::cChars_), 66), dos);
    EXPECT_EQ(win, View(dos).ToWin());
}

TEST(CodePages, OtherBytesStayAsTheyAre) {
    std::string ascii;
    // Starts at 1 because a zero byte would end the text.
    for (int c = 1; c < 0x80; ++c) ascii += static_cast<char>(c);
    EXPECT_EQ(ascii, View(ascii).ToDos());
    EXPECT_EQ(ascii, View(ascii).ToWin());
}

TEST(CodePages, UnallocatableOutputThrowsMem) {
    // The size is the largest 64-bit value, so adding even one character for a terminator would
    // wrap it to zero. The checks below accept a quan::Exception with any code.
    const quan::Buffer endless(&oneByte, ~std::uint64_t{0});
    EXPECT_THROW(endless.ToDos(), quan::Exception);
    EXPECT_THROW(endless.ToWin(), quan::Exception);
}

}  // namespace
