#include "app/XmlText.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

namespace harlowmere {

namespace {

// Where both texts of a row are equal, the row asserts that nothing is touched. Otherwise each
// stray '&' is replaced on its own: "&amp&" has no ';', so it becomes "&amp;amp&amp;".
struct EscapeCase {
    const char* name;
    std::string value;
    std::string escaped;
};

// clang-format off
const EscapeCase cEscapeCases[] = {
    {"PlainTextUnchanged", "Foo Bar 0x1A2B \xc3\xa9", "Foo Bar 0x1A2B \xc3\xa9"},
    {"BareAmpersandEscaped", "Sample & Sons", "Sample &amp; Sons"},
    {"PredefinedEntitiesKept", "&amp;&lt;&gt;&quot;&apos;", "&amp;&lt;&gt;&quot;&apos;"},
    {"CharacterReferencesKept", "&#65;&#x41;&#x1F600;&#0065;&#x10FFFF;&#9;&#xd;", "&#65;&#x41;&#x1F600;&#0065;&#x10FFFF;&#9;&#xd;"},
    {"UppercaseHexMarkerIsNoReference", "&#X41;", "&amp;#X41;"},
    {"ReferenceToCharacterXmlForbidsEscaped", "&#0;&#1;&#xD800;&#xFFFE;&#x110000;", "&amp;#0;&amp;#1;&amp;#xD800;&amp;#xFFFE;&amp;#x110000;"},
    {"HugeReferenceEscaped", "&#99999999999999999999;&#x100000000041;", "&amp;#99999999999999999999;&amp;#x100000000041;"},
    {"ReferenceWithoutDigitsOrEndEscaped", "&#;&#x;&#12&amp&", "&amp;#;&amp;#x;&amp;#12&amp;amp&amp;"},
    {"UnknownEntityEscaped", "&nbsp; &AMP;", "&amp;nbsp; &amp;AMP;"},
    {"HexDigitInDecimalReferenceEscaped", "&#1a;", "&amp;#1a;"},
    {"LessThanEscaped", "A<B", "A&lt;B"},
    {"CdataEndEscaped", "a]]>b]]]>c", "a]]&gt;b]]]&gt;c"},
    {"OtherGreaterThanKept", "a>b]>c] ]>", "a>b]>c] ]>"},
};
// clang-format on

void PrintTo(const EscapeCase& row, std::ostream* stream) { *stream << row.name; }

class EscapeTable : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTable, EscapesAllButWellFormedReferences) {
    EXPECT_EQ(EscapeXmlText(GetParam().value), GetParam().escaped);
}

// PrintToStringParamName prints the row through PrintTo; without that overload GoogleTest would
// dump the bytes of the struct, which is no usable test name.
INSTANTIATE_TEST_SUITE_P(Cases, EscapeTable, testing::ValuesIn(cEscapeCases),
                         testing::PrintToStringParamName());

// This holds because every '&' in an escaped text begins a reference that is kept. "&#0;" becomes
// "&amp;#0;", and on the second pass "&amp;" stays while "#0;" is plain text.
TEST(EscapeXmlText, EscapingTwiceChangesNothing) {
    for (const EscapeCase& row : cEscapeCases) {
        // The loop is a single test, so the row's name has to be added to the message to tell
        // which row failed.
        EXPECT_EQ(EscapeXmlText(row.escaped), row.escaped) << row.name;
    }
}

struct ValidityCase {
    const char* name;
    // A std::string with an explicit length can carry the NUL row: all three bytes of "a\0b"
    // arrive, where a plain literal would end after the 'a'.
    std::string value;
    // The rows sit on both sides of the limits: F4 8F BF BF is U+10FFFF and passes, while F4 90 80
    // 80 would be 0x110000 and fails. C0 AF is '/' in two bytes instead of one, hence overlong.
    bool validAsUtf8;
    // Without the UTF-8 check only control characters are refused, so rows with malformed
    // sequences expect true here.
    bool validInOtherEncoding;
};

// clang-format off
const ValidityCase cValidityCases[] = {
    {"AsciiWithTab", "Foo\tBar ~\x7f", true, true},
    {"EmptyValue", "", true, true},
    {"ControlCharacters", "a\001b", false, false},
    {"Escape", "\033[1m", false, false},
    {"NulByte", std::string("a\0b", 3), false, false},
    {"LineBreaks", "a\nb", false, false},
    {"WellFormedUtf8", "\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xf4\x8f\xbf\xbf \xef\xbf\xbd \xc2\x80", true, true},
    {"Utf16ByteOrderMark", "\xff\xfe", false, true},
    {"LoneContinuationByte", "a\x80", false, true},
    {"TruncatedSequence", "a\xe2\x82", false, true},
    {"OverlongForms", "\xc0\xaf", false, true},
    {"OverlongThreeBytes", "\xe0\x80\xaf", false, true},
    {"OverlongFourBytes", "\xf0\x80\x80\xaf", false, true},
    {"Surrogate", "\xed\xa0\x80", false, true},
    {"AboveLastCodePoint", "\xf4\x90\x80\x80", false, true},
    {"LeadByteBeyondF4", "\xf5\x80\x80\x80", false, true},
    {"NonCharacterFFFE", "\xef\xbf\xbe", false, true},
    {"NonCharacterFFFF", "\xef\xbf\xbf", false, true},
};
// clang-format on

void PrintTo(const ValidityCase& row, std::ostream* stream) { *stream << row.name; }

class ValidityTable : public testing::TestWithParam<ValidityCase> {};

// Both modes run on the same value, so a row also shows whether a refusal comes from a control
// character (both false) or from the UTF-8 rules (only the first false).
TEST_P(ValidityTable, RefusesWhatTheListCannotCarry) {
    EXPECT_EQ(IsValidXmlText(GetParam().value, true), GetParam().validAsUtf8);
    EXPECT_EQ(IsValidXmlText(GetParam().value, false), GetParam().validInOtherEncoding);
}

INSTANTIATE_TEST_SUITE_P(Cases, ValidityTable, testing::ValuesIn(cValidityCases),
                         testing::PrintToStringParamName());

struct DeclarationCase {
    const char* name;
    std::string list;
    // False is expected only where the declaration stands at the very start, or right after a byte
    // order mark, and names another encoding. One line break before it is enough for true.
    bool utf8;
};

// clang-format off
const DeclarationCase cDeclarationCases[] = {
    {"Utf8Declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist>", true},
    {"AnyLetterCaseAndSingleQuotes", "<?xml version='1.0' encoding = 'utf-8' ?><plist>", true},
    {"ByteOrderMarkBeforeDeclaration", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", false},
    {"OtherEncoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<plist>", false},
    {"NoEncoding", "<?xml version=\"1.0\"?>\n<plist>", true},
    {"NoDeclaration", "<plist version=\"1.0\">", true},
    {"DeclarationNotAtStart", "\n<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>", true},
    {"EncodingOnlyAfterDeclaration", "<?xml version=\"1.0\"?><!-- encoding=\"ISO-8859-1\" -->", true},
    {"ProcessingInstructionIsNoDeclaration", "<?xml-stylesheet encoding=\"ISO-8859-1\"?>", true},
    {"EmptyList", "", true},
};
// clang-format on

void PrintTo(const DeclarationCase& row, std::ostream* stream) { *stream << row.name; }

class DeclarationTable : public testing::TestWithParam<DeclarationCase> {};

TEST_P(DeclarationTable, ReadsTheEncodingOfTheDeclaration) {
    EXPECT_EQ(DeclaresUtf8OrNoEncoding(GetParam().list), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(Cases, DeclarationTable, testing::ValuesIn(cDeclarationCases),
                         testing::PrintToStringParamName());

// What a list that cannot be edited as text is told to be; the zero bytes of UTF-16 and
// UTF-32 count only among the first four bytes, since a text list may carry one further in.
TEST(DescribeUneditableList, NamesBinaryAndWideListsOnly) {
    const std::string binary =
        "p is a binary property list; convert it to XML first (plutil -convert xml1 p)";
    const std::string wide = "p is not UTF-8 text; convert it to UTF-8 first";
    const std::pair<std::string, std::string> cases[] = {
        {"bplist00\xd1\x01\x02", binary},
        {std::string("\xFF\xFE<\0?\0", 6), wide},
        {std::string("\xFE\xFF\0<\0?", 6), wide},
        {std::string("<\0?\0x\0", 6), wide},
        {std::string("\0<\0?", 4), wide},
        {std::string("\xFF\xFE\0\0<\0\0\0", 8), wide},
        {std::string("\0\0\xFE\xFF", 4), wide},
        {std::string("abc\0", 4), wide},
        {"\xEF\xBB\xBF<?xml version=\"1.0\"?>", ""},
        {std::string("<?xml\0 ", 7), ""},
        {"<plist>", ""},
        {"", ""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(DescribeUneditableList(row.first, "p"), row.second) << testing::PrintToString(row.first);
    }
}

}  // namespace

}  // namespace harlowmere
