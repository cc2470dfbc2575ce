/*
 * Checks the configuration text format in both directions, from a line to a record and from a
 * record to a line. Tables of fixed cases pin the escapes, the parsed parts, the rendered text and
 * the reasons for refusal. Two exhaustive tests go further: one compares InterpretLine with a
 * slower step-by-step model on every short line, the other compares the two renderings by reading
 * both back. Round trips are demanded only of records that RefusalOf accepts, so the refusal rules
 * and the renderers have to change together.
 */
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
    using Properties::InterpretLine;
    using Properties::RefusalOf;
    using Properties::RenderLine;
    using Properties::RenderShortestLine;

    // A null reason is the sign of acceptance; the subject is filled in even for a record that can
    // be carried.
    static bool Carries(const Property& record) { return RefusalOf(record).reason == nullptr; }
};

// Matches are taken from the left and never overlap: in "###" the first two marks become one
// carriage return and the third stays a '#'.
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
        // The routines edit their argument in place, so each case works on its own copy.
        std::string text = c.input;
        c.routine(text);
        EXPECT_EQ(text, c.output) << c.input;
    }
}

// Each row is read and then rendered, and the rendering need not equal the input, because blanks
// and line ends are normalised. In "k=v ###x" the first two marks are an escaped '#' and the third
// begins the comment, so the value is "v #" and the comment "x"; rendering doubles the value's
// mark and puts a blank before the comment mark, which gives "k=v ## #x".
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
        // A carriage return after the mark reads as '#', and is how such a comment is written.
        {"#\rx", lineRecord, "#\rx", "#x", "#\rx\n"},
        {"k=v #\rx", "k", "v", "#x", "k=v #\rx\n"},
        {"k=v ###x", "k", "v #", "x", "k=v ## #x\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const Properties::PropertyPtr record = Format::InterpretLine(c.line, 7);
        ASSERT_TRUE(record) << c.line;
        // Compares addresses, not characters: the rows for blank and comment-only lines hold the
        // very pointer `lineRecord`.
        const bool isLineRecord = c.name == lineRecord;
        // The name of a line record is made from the line number passed above, hence the 7 after
        // the line feed.
        EXPECT_EQ(record->name, isLineRecord ? std::string("\n7") : std::string(c.name)) << c.line;
        EXPECT_EQ(record->value, c.value) << c.line;
        EXPECT_EQ(record->comment, c.comment) << c.line;
        EXPECT_EQ(record->position, 7u) << c.line;
        EXPECT_EQ(Format::RenderLine(*record), c.rendered) << c.line;
    }
}

// The '=' is looked for only after the comment is cut off and the escape undone. So "a # b=c" has
// none, "###" is an escaped '#' followed by an empty comment, and "  = v # c" has an '=' but no
// name before it.
TEST(PropertiesFormatTest, LinesWithoutNameOrEqualsAreWrongData) {
    for (const char* line : {"key", "=value", "###", "  = v # c", "a # b=c"}) {
        EXPECT_FALSE(Format::InterpretLine(line, 1)) << line;
    }
}

// The line interpretation carried out step by step on copies, with the library's own
// escaping routines and Boost's trims in the classic locale; the reader does it in one pass.
struct Interpreted {
    // When true, the other members are empty and InterpretLine is expected to return an empty
    // pointer.
    bool wrongData;
    std::string name;
    std::string value;
    std::string comment;
};

Interpreted InterpretStepByStep(const std::string& line, std::uint64_t number) {
    std::string text = line;
    const auto isLineEnd = boost::algorithm::is_any_of("\r\n");
    // Line ends must go before Preunmask, which makes carriage returns of its own: in "k=v##" the
    // escaped mark becomes a carriage return at the end, and stripping later would lose it.
    boost::algorithm::trim_right_if(text, isLineEnd);
    boost::algorithm::trim_left_if(text, isLineEnd);
    Properties::Preunmask(text);
    std::string comment;
    // After Preunmask a remaining '#' can only be a comment mark, since escaped ones are carriage
    // returns by now. Unmask therefore has to wait until the cut is made.
    const std::string::size_type mark = text.find('#');
    if (mark != std::string::npos) {
        comment = text.substr(mark + 1);
        Properties::Unmask(comment);
        text.resize(mark);
    }
    Properties::Unmask(text);
    // Comes after Unmask because a carriage return is itself white space, and trimming earlier
    // would remove an escaped '#' at either end.
    boost::algorithm::trim(text, std::locale::classic());
    if (text.empty()) {
        // The value is the untouched line, line ends included, and the comment found above is
        // kept.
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
    // ASSERT_EQ needs a function that returns void and leaves only this lambda, so the loop below
    // has to ask for a fatal failure itself.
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
        // The first digit turns fastest. For length 0 there are no digits, and the loop compares
        // the empty line once.
        std::vector<std::size_t> digits(length, 0);
        for (;;) {
            line.clear();
            for (const std::size_t digit : digits) line += alphabet[digit];
            compare();
            if (testing::Test::HasFatalFailure()) return;
            std::size_t at = 0;
            while (at < length && ++digits[at] == alphabet.size()) digits[at++] = 0;
            // The carry ran past the last digit, so all are back at zero and every line of this
            // length has been seen.
            if (at == length) break;
        }
    }
    // Guards against loops that silently cover too little: seven characters and lengths 0 to 6
    // give 137257 lines.
    EXPECT_GT(compared, 100000u);
}

// RenderLine does not double marks inside a comment, while reading still turns "##" into '#', so
// the text changes on the way back.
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
        {"k", "v", "#x", 7},             {"\n8", "", "#x", 8},          {"k", "v", "\n", 9},
    };
    // clang-format on
    for (const Properties::Property& record : records) {
        ASSERT_TRUE(Format::Carries(record)) << record.name;
        const Properties::PropertyPtr back =
            Format::InterpretLine(Format::RenderLine(record), record.position);
        ASSERT_TRUE(back) << record.name;
        EXPECT_EQ(back->name, record.name);
        // The value of a line record is never rendered and reads back as the whole line, so it is
        // compared only for named properties.
        if (record.name[0] != '\n') {
            EXPECT_EQ(back->value, record.value) << record.name;
        }
        // A comment of one line feed is written as no comment, so it comes back empty.
        EXPECT_EQ(back->comment, record.comment == "\n" ? "" : record.comment) << record.name;
    }
}

// Each record would come back altered or not at all. Written out, the name "a=b" with the value
// "v" gives "a=b=v", which reads as the name "a" with the value "b=v".
TEST(PropertiesFormatTest, RecordsThatWouldNotReadBackAreRefused) {
    struct Case {
        Properties::Property record;
        const char* reason;
    };
    // clang-format off
    const Case cases[] = {
        {{"a=b", "v", "", 1}, "its name holds '='"},
        {{" a", "v", "", 1}, "its name begins or ends with white space"},
        {{"a", "v\r", "", 1}, "its value holds a line break"},
        {{"\n2", "", "x\ny", 2}, "its comment holds a line break"},
        // After the mark, the carriage return that stands for the '#' would end the line.
        {{"\n3", "", "#", 3}, "its comment is a lone '#'"},
        {{"a", "v", "#", 1}, "its comment is a lone '#'"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_STREQ(Format::RefusalOf(c.record).reason, c.reason) << c.record.name;
    }
}

// Every record over a few bytes that take part in the escape, with both renderings read
// back: the shortest form must never be longer and must read back as the usual one does.
TEST(PropertiesFormatTest, ShortestLineReadsBackAsTheUsualOne) {
    std::vector<std::string> texts = {""};
    for (std::size_t from = 0, length = 1; length <= 3; ++length) {
        // The texts from `from` up to `to` are those of the previous length, and each is extended
        // by four characters, so the list ends with 1 + 4 + 16 + 64 = 85 texts. Indexes are used
        // because push_back may move the elements.
        const std::size_t to = texts.size();
        for (std::size_t at = from; at < to; ++at) {
            for (const char c : std::string("#a \t")) texts.push_back(texts[at] + c);
        }
        from = to;
    }
    std::uint64_t compared = 0;
    for (const std::string& name : texts) {
        for (const std::string& value : texts) {
            for (const std::string& comment : {std::string(), std::string("#"), std::string("#x"),
                                               std::string(" a##b"), std::string("x#"), std::string("\n")}) {
                const Properties::Property record(name, value, comment, 4);
                // Drops empty names, names with white space at an end, and the comment that is a
                // lone '#'.
                if (!Format::Carries(record)) continue;
                const std::string usual = Format::RenderLine(record);
                const std::string shortest = Format::RenderShortestLine(record);
                EXPECT_LE(shortest.size(), usual.size()) << testing::PrintToString(shortest);
                const Properties::PropertyPtr fromUsual = Format::InterpretLine(usual, 4);
                const Properties::PropertyPtr fromShortest = Format::InterpretLine(shortest, 4);
                ASSERT_TRUE(fromUsual && fromShortest) << testing::PrintToString(shortest);
                // An accepted name survives exactly, so it is compared with the original. Values
                // may lose blanks at their ends and the comment " a##b" loses a mark, so those two
                // are compared with what the usual line gives.
                EXPECT_EQ(fromShortest->name, name) << testing::PrintToString(shortest);
                EXPECT_EQ(fromShortest->value, fromUsual->value) << testing::PrintToString(shortest);
                EXPECT_EQ(fromShortest->comment, fromUsual->comment) << testing::PrintToString(shortest);
                ++compared;
            }
        }
    }
    // Fails if the filter above ever rejects too much: 22 names, 85 values and 5 comments pass,
    // which makes 9350 records.
    EXPECT_GT(compared, 5000u);
}

// In the first row the leading '#' of the name and the last '#' of the value stand at the ends of
// the line, where a carriage return would be stripped, so they stay doubled. In the second a
// comment follows the value, so even its last '#' can be a carriage return.
TEST(PropertiesFormatTest, ShortestLineDropsTheBlankAndWritesInnerMarksAsCarriageReturns) {
    struct Case {
        Properties::Property record;
        const char* shortest;
    };
    // clang-format off
    const Case cases[] = {
        {{"#a#", "#b#", "", 1}, "##a\r=\rb##\n"},
        {{"k", "v#", " c", 1}, "k=v\r# c\n"},
        {{"\n2", "", " c", 2}, "# c\n"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(Format::RenderShortestLine(c.record), c.shortest) << c.record.name;
    }
}

}  // namespace
}  // namespace yel
