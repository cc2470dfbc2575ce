#include "yel/Properties.h"

#include <string>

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
