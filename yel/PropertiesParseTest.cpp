/*
 * Checks how text turns into records and records into text again, with hand-written expectations
 * beside a random comparison against a plain model of the same reading. Results are flattened into
 * Record values and exceptions into strings, so both sides of a check compare with ==. A map stays
 * open to inspection after a failed parse, which is how the tests see what such a parse leaves
 * behind.
 */
#include "yel/Properties.h"

#include <random>
#include <string>
#include <vector>

#include <boost/algorithm/string/replace.hpp>
#include <boost/tokenizer.hpp>
#include <gtest/gtest.h>

#include "yel/Exception.h"

namespace yel {
namespace {

// Opens the map and the flags to the tests.
class InspectableProperties : public Properties {
public:
    using Properties::incomplete;
    using Properties::InterpretLine;
    using Properties::modified;
    using Properties::properties;
};

// A property copied out by value, so that two maps holding different record objects compare by
// content and not by pointer.
struct Record {
    std::string name;
    std::string value;
    std::string comment;
    std::uint64_t position;
};

bool operator==(const Record& a, const Record& b) {
    return a.name == b.name && a.value == b.value && a.comment == b.comment && a.position == b.position;
}

// The test framework prints a Record through this operator when a comparison fails. It finds it by
// argument lookup, so the operator must stay in the namespace of Record.
std::ostream& operator<<(std::ostream& out, const Record& r) {
    return out << "{\"" << r.name << "\", \"" << r.value << "\", \"" << r.comment << "\", " << r.position
               << '}';
}

// The records in name order.
std::vector<Record> RecordsOf(const InspectableProperties& map) {
    std::vector<Record> records;
    for (const auto& entry : map.properties) {
        const Properties::Property& p = *entry.second;
        records.push_back({p.name, p.value, p.comment, p.position});
    }
    return records;
}

// Turns the exception into text so that the caller can go on to look at the map. Success gives the
// same words as ParseStepByStep does, which lets the two results be compared directly.
std::string ParseError(Properties& map, const std::string& text) {
    try {
        map.Parse(text);
    } catch (const Exception& error) {
        return error.what();
    }
    return "no exception";
}

// The expected records stand in name order, not line order, because RecordsOf walks the map.
struct ParseCase {
    const char* label;
    std::string text;
    std::vector<Record> records;
};

// In "a=1\n \t\nb=2" the middle line holds blanks, so it is not empty and takes number 2. It is
// filed under "\n2", and since a line feed sorts before letters it is expected first, ahead of
// "a".
TEST(PropertiesParseTest, ParseCutsAtLineFeedsAndNumbersOnlyNonEmptyLines) {
    // clang-format off
    const ParseCase cases[] = {
        {"CRLF lines", "a=1\r\nb=2\r\n", {{"a", "1", "", 1}, {"b", "2", "", 2}}},
        {"blank lines take no number", "a=1\n\n\n\nb=2", {{"a", "1", "", 1}, {"b", "2", "", 2}}},
        {"leading line feeds", "\n\nk=v\n", {{"k", "v", "", 1}}},
        {"carriage return removed, not read as #", "x=a\rb", {{"x", "ab", "", 1}}},
        {"escaped #", "x=a##b", {{"x", "a#b", "", 1}}},
        {"comment line", "# note\nk=v", {{"\n1", "# note", " note", 1}, {"k", "v", "", 2}}},
        {"line of blanks is kept", "a=1\n \t\nb=2", {{"\n2", " \t", "", 2}, {"a", "1", "", 1}, {"b", "2", "", 3}}},
        {"lines of carriage returns are dropped", "a=1\n\r\r\n\rb=2\r", {{"a", "1", "", 1}, {"b", "2", "", 2}}},
        {"repeated name keeps the last line", "a=1\na=2 #two", {{"a", "2", "two", 2}}},
        {"empty text", "", {}},
        {"only line ends", "\r\n\n\r\r\n", {}},
    };
    // clang-format on
    for (const ParseCase& c : cases) {
        InspectableProperties map;
        map.Parse(c.text);
        EXPECT_EQ(RecordsOf(map), c.records) << c.label;
        // Both flags are checked for every case, so text without a single line must also leave the
        // map modified and complete.
        EXPECT_TRUE(map.modified) << c.label;
        EXPECT_FALSE(map.incomplete) << c.label;
    }
}

// Parse as its steps describe it: a copy of the text without carriage returns, cut by
// Boost Tokenizer at line feeds with empty pieces dropped, each piece interpreted in turn.
// Returns the error text, or "no exception".
std::string ParseStepByStep(InspectableProperties& map, const std::string& text) {
    map.properties.clear();
    std::string lines = text;
    // Carriage returns must go before the cut: "\r\r" then becomes an empty piece and takes no
    // number. The tokenizer keeps iterators into this string, so it may not change once the pieces
    // are made.
    boost::algorithm::replace_all(lines, "\r", "");
    typedef boost::tokenizer<boost::char_delimiters_separator<char>> LineTokenizer;
    // Naming the line feed replaces the default for dropped delimiters, which is white space and
    // would cut "a b" into two pieces.
    const LineTokenizer pieces(lines, boost::char_delimiters_separator<char>(false, "", "\n"));
    std::uint64_t number = 0;
    for (const std::string& line : pieces) {
        const Properties::PropertyPtr record = InspectableProperties::InterpretLine(line, ++number);
        // A null record marks a wrong line. Returning here leaves the earlier lines in the map, as
        // Parse does before it throws.
        if (!record) {
            return "Properties: wrong data in config data  in line " + std::to_string(number);
        }
        // Filing one record at a time makes the last of several lines with the same name win.
        map.PutProperty(record);
    }
    return "no exception";
}

TEST(PropertiesParseTest, ParseCutsAsTheTokenizerOverTheTextWithoutCarriageReturns) {
    // Random texts over bytes that cut, escape and separate, with names out of order and
    // repeated, so that lines, numbers, errors and the filing of repeated names all vary.
    const std::string alphabet = "\n\n\r#==abc ";
    std::mt19937 random(20261218);
    // The bounds are inclusive, hence the minus one. Line feed and '=' stand twice among the ten
    // characters, so each is drawn twice as often as any other.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<std::size_t> length(0, 40);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // The size is drawn once, in the loop's initialiser; drawn in the condition it would
        // change with every character.
        for (std::size_t size = length(random); text.size() < size;) text += alphabet[pick(random)];
        InspectableProperties expected;
        const std::string expectedError = ParseStepByStep(expected, text);
        InspectableProperties parsed;
        // ASSERT ends the test at the first differing text instead of reporting thousands. The
        // records are compared after errors too, so what a failed parse keeps is covered.
        ASSERT_EQ(ParseError(parsed, text), expectedError) << testing::PrintToString(text);
        ASSERT_EQ(RecordsOf(parsed), RecordsOf(expected)) << testing::PrintToString(text);
    }
}

TEST(PropertiesParseTest, ParseReplacesTheWholeMap) {
    InspectableProperties map;
    map.Parse("old=1\nkept=2");
    map.Parse("kept=3");
    EXPECT_EQ(RecordsOf(map), (std::vector<Record>{{"kept", "3", "", 1}}));
}

TEST(PropertiesParseTest, WrongLineThrowsWithItsRankAndKeepsTheLinesBefore) {
    InspectableProperties map;
    EXPECT_EQ(ParseError(map, "a=1\n\nbad\nc=3"), "Properties: wrong data in config data  in line 2");
    EXPECT_EQ(RecordsOf(map), (std::vector<Record>{{"a", "1", "", 1}}));
    EXPECT_TRUE(map.modified);
    EXPECT_TRUE(map.incomplete);
}

TEST(PropertiesParseTest, WrongFirstLineLeavesAPreviouslyFilledMapEmpty) {
    for (const char* wrong : {"key", "=value", "###", "  = x # c"}) {
        InspectableProperties map;
        map.Parse("a=1\nb=2");
        // The first Parse raised the flag, so it is lowered here to show that the failing one
        // raises it again.
        map.modified = false;
        EXPECT_EQ(ParseError(map, std::string(wrong) + "\na=1"),
                  "Properties: wrong data in config data  in line 1")
            << wrong;
        EXPECT_TRUE(map.properties.empty()) << wrong;
        EXPECT_TRUE(map.modified) << wrong;
        EXPECT_TRUE(map.incomplete) << wrong;
    }
}

TEST(PropertiesParseTest, SuccessfulParseClearsTheIncompleteMarkOfAFailedOne) {
    InspectableProperties map;
    // Called only to swallow the exception; the text it returns is not needed.
    ParseError(map, "bad");
    ASSERT_TRUE(map.incomplete);
    map.Parse("a=1");
    EXPECT_FALSE(map.incomplete);
}

TEST(PropertiesParseTest, GetAsDataFileWritesPropertiesInNameOrderPlain) {
    Properties map;
    EXPECT_EQ(map.GetAsDataFile(), "");
    map.Put("b", "2");
    map.Put("a", "1");
    EXPECT_EQ(map.GetAsDataFile(), "a=1\nb=2\n");
}

// The heading, the line of blanks and the lone '#' are kept as records beside the two properties,
// which makes five; the empty line makes none. The escape "##" is held as one '#' and is written
// that way.
TEST(PropertiesParseTest, GetAsDataFileLeavesOutCommentsEscapesAndNonPropertyLines) {
    InspectableProperties map;
    map.Parse("# heading\n\n   \ncolour=red##blue # a comment\nempty=\n#");
    map.modified = false;
    EXPECT_EQ(map.GetAsDataFile(), "colour=red#blue\nempty=\n");
    EXPECT_FALSE(map.modified);
    EXPECT_EQ(map.properties.size(), 5U);
}

}  // namespace
}  // namespace yel
