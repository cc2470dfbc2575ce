#include "yel/String.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace yel {
namespace {

typedef std::vector<std::string> Tokens;

struct SplitCase {
    const char* label;
    std::string text;
    std::string separators;
    Tokens tokens;
};

TEST(StringTest, SplitCutsAtAnySeparatorAndDropsEmptyTokens) {
    // clang-format off
    const SplitCase cases[] = {
        {"runs and ends", "a,,b,", ",", {"a", "b"}},
        {"only separators", ",,,", ",", {}},
        {"empty text", "", ",", {}},
        {"no separator in text", "a b;c", ",", {"a b;c"}},
        {"empty separator set", "a,b c", "", {"a,b c"}},
        {"two separators", " a b ,c", ", ", {"a", "b", "c"}},
        {"leading zero byte ends the set", "a,b", std::string("\0,", 2), {"a,b"}},
        {"zero byte ends the set", "a,b;c", std::string(";\0,", 3), {"a,b", "c"}},
        {"punctuation is no separator by itself", "a.b-c!d", "-", {"a.b", "c!d"}},
    };
    // clang-format on
    for (const SplitCase& c : cases) {
        Tokens tokens;
        EXPECT_EQ(String::Split(c.text, c.separators, tokens), c.tokens.size()) << c.label;
        EXPECT_EQ(tokens, c.tokens) << c.label;
    }
}

TEST(StringTest, SplitAppendsAndCountsOnlyNewTokens) {
    Tokens tokens = {"kept"};
    EXPECT_EQ(String::Split("x:y", ":", tokens), 2U);
    EXPECT_EQ(String::Split("::", ":", tokens), 0U);
    EXPECT_EQ(tokens, (Tokens{"kept", "x", "y"}));
}

struct MultiplierCase {
    std::string value;
    std::uint64_t multiplier;
    std::string rest;
};

TEST(StringTest, ExtractMultiplierRemovesOnlyASuffixAtTheVeryEnd) {
    // clang-format off
    const MultiplierCase cases[] = {
        {"16k", 1024, "16"},
        {"16K", 1024, "16"},
        {"16kb", 1024, "16"},
        {"16KB", 1024, "16"},
        {"16kB", 1024, "16"},
        {"2MB", 1048576, "2"},
        {"2m", 1048576, "2"},
        {"1gb", 1073741824, "1"},
        {"1G", 1073741824, "1"},
        {"3 kb", 1024, "3 "},
        {"3kb ", 1, "3kb "},
        {"5kib", 1, "5kib"},
        {"7b", 1, "7b"},
        {"1t", 1, "1t"},
        {"12", 1, "12"},
        {"", 1, ""},
        {"k", 1024, ""},
        {"Gb", 1073741824, ""},
    };
    // clang-format on
    for (const MultiplierCase& c : cases) {
        std::string value = c.value;
        EXPECT_EQ(String::ExtractMultiplier(value), c.multiplier) << '"' << c.value << '"';
        EXPECT_EQ(value, c.rest) << '"' << c.value << '"';
    }
}

struct PrintableCase {
    const char* label;
    std::string text;
    bool printable;
};

// clang-format off
const PrintableCase cPrintableCases[] = {
    {"empty", "", false},
    {"letters and blanks", "Hello world ~!", true},
    {"tab", "a\tb", false},
    {"line feed at the end", "ab\n", false},
    {"carriage return", "\rab", false},
    {"delete", "a\x7f", false},
    {"byte 0xE9", "caf\xe9", false},
    {"zero byte", std::string("a\0b", 3), false},
};
// clang-format on

TEST(StringTest, IsStringPrintableAcceptsOnlyNonEmptyPrintableAscii) {
    for (const PrintableCase& c : cPrintableCases) {
        EXPECT_EQ(IsStringPrintable(c.text), c.printable) << c.label;
    }
}

TEST(StringTest, IsBufferPrintableTestsExactlyTheBuffersBytes) {
    for (const PrintableCase& c : cPrintableCases) {
        std::string bytes = c.text;
        const quan::Buffer buffer(reinterpret_cast<unsigned char*>(&bytes[0]), bytes.size());
        EXPECT_EQ(IsBufferPrintable(buffer), c.printable) << c.label;
    }
    EXPECT_FALSE(IsBufferPrintable(quan::Buffer()));
}

}  // namespace
}  // namespace yel
