#include "yel/Properties.h"

#include <locale>
#include <string>
#include <vector>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/trim.hpp>
#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "yel/Exception.h"

namespace yel {
namespace {

// Opens the line routines of the format to the tests.
class Format : public Properties {
public:
    using Properties::CheckRecord;
    using Properties::InterpretLine;
    using Properties::RenderLine;
};

TEST(PropertiesFormatTest, EscapesScanFromTheLeftWithoutOverlap) {
    struct Case {
        void (*routine)(std::string&);
        const char* input;
        const char* output;
    };
    // clang-format off
    const Case cases[] = {
        {Properties::Mask, "a#b##", "a##b####"},
        {Properties::Preunmask, "###", "\r#"},
        {Properties::Preunmask, "####", "\r\r"},
        {Properties::Unmask, "\ra\r", "#a#"},
    };
    // clang-format on
    for (const Case& c : cases) {
        std::string text = c.input;
        c.routine(text);
        EXPECT_EQ(text, c.output) << c.input;
    }
}

TEST(PropertiesFormatTest, LinesReadAndRenderedAgain) {
    const char* const lineRecord = "";
    struct Case {
        const char* line;
        const char* name;  // lineRecord for a blank or comment-only line
        const char* value;
        const char* comment;
        const char* rendered;
    };
    // clang-format off
    const Case cases[] = {
        {"key=value", "key", "value", "", "key=value\n"},
        {"  key = some value  # note", "key", "some value", " note", "key=some value # note\n"},
        {"a=b=c", "a", "b=c", "", "a=b=c\n"},
        {"tag=red##blue", "tag", "red#blue", "", "tag=red##blue\n"},
        {"x=1 # a##b", "x", "1", " a#b", "x=1 # a#b\n"},
        {"key=value#", "key", "value", "", "key=value\n"},
        {"key=", "key", "", "", "key=\n"},
        {"# note", lineRecord, "# note", " note", "# note\n"},
        {"#", lineRecord, "#", "", "\n"},
        {"", lineRecord, "", "", "\n"},
        {" \t ", lineRecord, " \t ", "", "\n"},
        {"   # indented", lineRecord, "   # indented", " indented", "# indented\n"},
        {"k=v # one # two", "k", "v", " one # two", "k=v # one # two\n"},
        {"k=a\rb\r\n", "k", "a#b", "", "k=a##b\n"},
        {"k=value##\n", "k", "value#", "", "k=value##\n"},
        {"k=v\r\n", "k", "v", "", "k=v\n"},
        {"##k=v", "#k", "v", "", "##k=v\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Properties::PropertyPtr record = Format::InterpretLine(c.line, 7);
        ASSERT_TRUE(record) << c.line;
        const bool isLineRecord = c.name == lineRecord;
        EXPECT_EQ(record->name, isLineRecord ? std::string("\n7") : std::string(c.name)) << c.line;
        EXPECT_EQ(record->value, c.value) << c.line;
        EXPECT_EQ(record->comment, c.comment) << c.line;
        EXPECT_EQ(record->position, 7u) << c.line;
        EXPECT_EQ(Format::RenderLine(*record), c.rendered) << c.line;
    }
}

TEST(PropertiesFormatTest, LinesWithoutNameOrEqualsAreWrongData) {
    for (const char* line : {"key", "=value", "###", "  = v # c", "a # b=c"}) {
        EXPECT_FALSE(Format::InterpretLine(line, 1)) << line;
    }
}

// The line interpretation carried out step by step on copies, with the library's own
// escaping routines and Boost's trims in the classic locale; the reader does it in one pass.
struct Interpreted {
    bool wrongData;
    std::string name;
    std::string value;
    std::string comment;
};

Interpreted InterpretStepByStep(const std::string& line, std::uint64_t number) {
    std::string text = line;
    const auto isLineEnd = boost::algorithm::is_any_of("\r\n");
    boost::algorithm::trim_right_if(text, isLineEnd);
    boost::algorithm::trim_left_if(text, isLineEnd);
    Properties::Preunmask(text);
    std::string comment;
    const std::string::size_type mark = text.find('#');
    if (mark != std::string::npos) {
        comment = text.substr(mark + 1);
        Properties::Unmask(comment);
        text.resize(mark);
    }
    Properties::Unmask(text);
    boost::algorithm::trim(text, std::locale::classic());
    if (text.empty()) {
        return {false, '\n' + std::to_string(number), line, comment};
    }
    const std::string::size_type equals = text.find('=');
    if (equals == std::string::npos) {
        return {true, "", "", ""};
    }
    std::string name = text.substr(0, equals);
    std::string value = text.substr(equals + 1);
    boost::algorithm::trim(name, std::locale::classic());
    boost::algorithm::trim(value, std::locale::classic());
    if (name.empty()) {
        return {true, "", "", ""};
    }
    return {false, name, value, comment};
}

TEST(PropertiesFormatTest, OnePassInterpretationMatchesTheStepsOnEveryShortLine) {
    // Every line of up to six bytes over the bytes that take part in the interpretation,
    // so that each escape, mark, line end and blank meets each other at every place.
    const std::string alphabet = "#\r\n =a\t";
    std::string line;
    std::uint64_t compared = 0;
    const auto compare = [&]() {
        const Interpreted expected = InterpretStepByStep(line, 9);
        const Properties::PropertyPtr record = Format::InterpretLine(line, 9);
        ++compared;
        ASSERT_EQ(!record, expected.wrongData) << testing::PrintToString(line);
        if (record) {
            EXPECT_EQ(record->name, expected.name) << testing::PrintToString(line);
            EXPECT_EQ(record->value, expected.value) << testing::PrintToString(line);
            EXPECT_EQ(record->comment, expected.comment) << testing::PrintToString(line);
            EXPECT_EQ(record->position, 9u);
        }
    };
    // Counts through the lines of each length as numbers written in the alphabet's digits.
    for (std::size_t length = 0; length <= 6; ++length) {
        std::vector<std::size_t> digits(length, 0);
        for (;;) {
            line.clear();
            for (const std::size_t digit : digits) line += alphabet[digit];
            compare();
            if (testing::Test::HasFatalFailure()) return;
            std::size_t at = 0;
            while (at < length && ++digits[at] == alphabet.size()) digits[at++] = 0;
            if (at == length) break;
        }
    }
    EXPECT_GT(compared, 100000u);
}

TEST(PropertiesFormatTest, CommentWithEscapedMarkLosesOneMarkPerReading) {
    const Properties::Property record("x", "1", " a##b", 1);
    const std::string line = Format::RenderLine(record);
    EXPECT_EQ(line, "x=1 # a##b\n");
    EXPECT_EQ(Format::InterpretLine(line, 1)->comment, " a#b");
}

TEST(PropertiesFormatTest, CarriableRecordsReadBackAsRendered) {
    // clang-format off
    const Properties::Property records[] = {
        {"#lead", "#", "", 1},           {"a#", "#b", " c", 2},         {"k", "###", "", 3},
        {"in ner", "v  w", " # x", 4},   {"k", "", "", 5},              {"\n6", "ignored", " only a comment", 6},
    };
    // clang-format on
    for (const Properties::Property& record : records) {
        Format::CheckRecord(record);
        const Properties::PropertyPtr back =
            Format::InterpretLine(Format::RenderLine(record), record.position);
        ASSERT_TRUE(back) << record.name;
        EXPECT_EQ(back->name, record.name);
        if (record.name[0] != '\n') {
            EXPECT_EQ(back->value, record.value) << record.name;
        }
        EXPECT_EQ(back->comment, record.comment) << record.name;
    }
}

TEST(PropertiesFormatTest, RecordsThatWouldNotReadBackAreRefused) {
    // A comment-only line whose comment begins with '#' would be read as a wrong line.
    const Properties::Property commentLine("\n3", "", "#x", 3);
    EXPECT_FALSE(Format::InterpretLine(Format::RenderLine(commentLine), 3));
    EXPECT_THROW(Format::CheckRecord(commentLine), Exception);
    for (const Properties::Property& record :
         {Properties::Property("a=b", "v", "", 1), Properties::Property(" a", "v", "", 1),
          Properties::Property("a", "v\r", "", 1), Properties::Property("\n2", "", "x\ny", 2)}) {
        EXPECT_THROW(Format::CheckRecord(record), Exception) << record.name;
    }
}

}  // namespace
}  // namespace yel
