#include "app/SplicedText.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Every search is checked against the same search on the assembled string, so that a
// seam between the original and a piece can never hide or invent a match.
void ExpectSearchesLikeAString(const SplicedText& text, const std::string& needle) {
    const std::string whole = text.Assemble();
    for (std::size_t from = 0; from <= whole.size() + 1; ++from) {
        EXPECT_EQ(text.Find(needle, from), whole.find(needle, from))
            << "needle \"" << needle << "\" from " << from;
    }
}

TEST(SplicedText, InsertionsAtStartMiddleEndAndSamePlace) {
    const std::string original = "abcdef";
    SplicedText text(original);
    text.Insert(3, "XY");  // abcXYdef
    text.Insert(0, "<");   // <abcXYdef
    text.Insert(text.Size(), ">");
    text.Insert(4, "12");  // in front of the earlier piece at the same place
    EXPECT_EQ(text.Assemble(), "<abc12XYdef>");
    EXPECT_EQ(text.Size(), 12u);
    EXPECT_EQ(original, "abcdef");
}

TEST(SplicedText, FindsMatchesAcrossSeams) {
    const std::string original = "a<str</array>ing>b<string>";
    SplicedText text(original);
    text.Insert(5, "ing><string>x</string>\n\t\t");
    text.Insert(2, "<");
    text.Insert(1, "str");
    for (const char* needle : {"<string>", "</array>", "string", "r<s", ">\n\t\t", "a", "zz", ""}) {
        ExpectSearchesLikeAString(text, needle);
    }
}

TEST(SplicedText, EmptyOriginal) {
    SplicedText text("");
    EXPECT_EQ(text.Find("a", 0), SplicedText::npos);
    EXPECT_EQ(text.Find("", 0), 0u);
    text.Insert(0, "abc");
    EXPECT_EQ(text.Find("bc", 0), 1u);
    EXPECT_EQ(text.Assemble(), "abc");
}

}  // namespace
