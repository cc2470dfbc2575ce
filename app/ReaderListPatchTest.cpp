#include "app/ReaderListPatch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/Fixtures.h"
#include "yel/Exception.h"

namespace harlowmere {

namespace {

const std::string cList = testkit::SmallDriverList();
const std::string cListUpdated = testkit::SmallDriverListWith("0x1234", "0x5678", "New &amp; &lt;Reader>");

// Changes the first occurrence only, in its own copy, so the shared sample list stays as it is.
// `from` must occur in `text`: otherwise find gives npos and replace throws std::out_of_range, and
// since the tables are built during static initialisation, that would end the program before a
// test runs.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

/// The list patched as the update patches it: the arrays located once, then the insertions.
std::string Inserted(const std::string& text, const std::vector<ArrayEntry>& entries) {
    const PatchedList patched = InsertEntries(text, entries, LocateArrays(text, entries));
    std::string joined;
    for (const std::string_view piece : patched.Pieces()) {
        joined.append(piece.data(), piece.size());
    }
    EXPECT_EQ(joined.size(), patched.Size());
    return joined;
}

// clang-format off
const std::vector<ArrayEntry> cThreeEntries = {
    {"ifdVendorID", "0x1234"}, {"ifdProductID", "0x5678"}, {"ifdFriendlyName", "New & <Reader>"}};

struct InsertCase {
    const char* name;
    std::string text;
    std::vector<ArrayEntry> entries;
    std::string expected;  // the patched text, or the text of the exception
    std::string reason;    // the cause the exception carries; empty for none
};
// clang-format on

// clang-format off
const InsertCase cInsertCases[] = {
    {"NewFirstEntryTakesOverIndentationAndValuesAreEscaped", cList, cThreeEntries, cListUpdated, ""},
    {"NamesOutOfFileOrderStillFindTheirArrays", "<key>A</key><array><string>1</string></array>"
                                                "<key>B</key><array><string>2</string></array>",
     {{"B", "b"}, {"A", "a"}},
     "<key>A</key><array><string>a</string>\n\t\t<string>1</string></array>"
     "<key>B</key><array><string>b</string>\n\t\t<string>2</string></array>", ""},
    {"NameInCommentBeforeItsOwnKeyFindsItsArray", "<!-- B -->\n<key>B</key>\n<array><string>2</string></array>",
     {{"B", "b"}},
     "<!-- B -->\n<key>B</key>\n<array><string>b</string>\n\t\t<string>2</string></array>", ""},
    {"NameInsideLongerKeyFindsThatArray", "<key>ifdVendorID</key><array><string>1</string></array>", {{"VendorID", "v"}},
     "<key>ifdVendorID</key><array><string>v</string>\n\t\t<string>1</string></array>", ""},
    {"ReferencesInValueKept", "<key>A</key><array><string>1</string></array>", {{"A", "Foo &amp; Bar &#xE9; ]]>"}},
     "<key>A</key><array><string>Foo &amp; Bar &#xE9; ]]&gt;</string>\n\t\t<string>1</string></array>", ""},
    {"OtherEncodingTakesNonUtf8Bytes", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><key>A</key><array><string>1</string></array>",
     {{"A", "Caf\xe9"}},
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><key>A</key><array><string>Caf\xe9</string>\n\t\t<string>1</string></array>", ""},
    {"DeleteCharacterIsCarried", "<key>A</key><array><string>1</string></array>", {{"A", "a\x7f"}},
     "<key>A</key><array><string>a\x7f</string>\n\t\t<string>1</string></array>", ""},
    {"NameInCommentBeforeAnotherKeysArrayIsRefused", "<!-- B -->\n<key>A</key><array><string>1</string></array>"
                                                     "<key>B</key><array><string>2</string></array>",
     {{"B", "b"}}, "<string>[x] not found",
     "the first <string> after B, found on line 1, is on line 2, outside an array of that name"},

    // A value that would make a name first occur before its own array, where a later run
    // would look for the array.
    {"ValueHoldingALaterNameIsRefused", "<key>A</key><array><string>1</string></array>"
                                        "<key>B</key><array><string>2</string></array>",
     {{"A", "xBx"}, {"B", "y"}}, "Value of A would hide the array of B",
     "the new entry of A, on line 1, would hold B, and a later run would take that for the place of its array"},
    {"ValueHidingANameInsertedBeforeIsRefused", "<key>A</key><array><string>1</string></array>\n"
                                                "<key>B</key><array><string>2</string></array>",
     {{"B", "y"}, {"A", "xBx"}}, "Value of A would hide the array of B",
     "the new entry of A, on line 1, would hold B, and a later run would take that for the place of its array"},
    {"ValueHoldingALaterNameAfterItsArrayIsHarmless", "<key>A</key><array><string>1</string></array>"
                                                      "<key>B</key><array><string>2</string></array>",
     {{"B", "xAx"}, {"A", "y"}},
     "<key>A</key><array><string>y</string>\n\t\t<string>1</string></array>"
     "<key>B</key><array><string>xAx</string>\n\t\t<string>2</string></array>", ""},
    {"NameInTheTailOfAnInsertionIsRefused", "<key>A</key><array><string>1</string></array>"
                                            "<key>B\n\t\t</key><array><string>2</string></array>",
     {{"A", "a"}, {"\n\t\t", "b"}}, "Value of A would hide the array of \n\t\t",
     "the new entry of A, on line 1, would hold \n\t\t, and a later run would take that for the place of its array"},
    {"NameSpanningTheEndOfAnInsertionIsRefused", "<key>A</key><array><string>1</string></array>"
                                                 "<key>B\t<</key><array><string>2</string></array>",
     {{"A", "a"}, {"\t<", "b"}}, "Value of A would hide the array of \t<",
     "the new entry of A, on line 1, would hold \t<, and a later run would take that for the place of its array"},
    // Two places closer than the longest name: the new text is searched again, with the same result.
    {"PlacesCloserThanTheLongestNameAreCheckedOnTheNewText",
     "<key>A</key><array><string>1</string></array><key>B</key><array><string>2</string></array><key>" +
         std::string(80, 'C') + "</key><array><string>3</string></array>",
     {{"A", "a"}, {"B", "b"}, {std::string(80, 'C'), "c"}},
     "<key>A</key><array><string>a</string>\n\t\t<string>1</string></array><key>B</key><array><string>b</string>"
     "\n\t\t<string>2</string></array><key>" +
         std::string(80, 'C') + "</key><array><string>c</string>\n\t\t<string>3</string></array>", ""},

    // Only the first entry of the name's own array takes the value.
    {"EmptyArrayElementIsRefused", "<key>A</key><array/><key>B</key><array><string>1</string></array>", {{"A", "a"}},
     "<string>[x] not found", "the first <string> after A, found on line 1, is on line 1, outside an array of that name"},
    {"EmptyKeyBeforeArrayIsRefused", "<!-- A --><key/><array><string>1</string></array>", {{"A", "a"}},
     "<string>[x] not found", "the first <string> after A, found on line 1, is on line 1, outside an array of that name"},
    {"StringValuedKeyIsRefused", "<key>A</key><string>x</string><key>B</key><array><string>1</string></array>",
     {{"A", "a"}}, "<string>[x] not found",
     "the first <string> after A, found on line 1, is on line 1, outside an array of that name"},
    {"StringValuedKeyWithoutArrayEndReportsArrayEnd", "<key>A</key><string>x</string>", {{"A", "a"}},
     "</array>[x] not found", "no </array> follows A, found on line 1"},
    {"EmptyEntryBeforeTheFirstStringIsRefused", "<key>A</key><array>\n<string/><string>1</string></array>", {{"A", "a"}},
     "<string>[x] not found", "the first entry of the array of A, on line 2, does not begin with <string>"},
    {"SpacedStringTagFirstIsRefused", "<key>A</key><array><string >0</string><string>1</string></array>",
     {{"A", "a"}}, "<string>[x] not found", "the first entry of the array of A, on line 1, does not begin with <string>"},
    {"IntegerFirstIsRefused", "<key>A</key><array><integer>7</integer><string>1</string></array>", {{"A", "a"}},
     "<string>[x] not found", "the first entry of the array of A, on line 1, does not begin with <string>"},
    {"NestedArrayFirstIsRefused", "<key>A</key>\n<array>\n<array><string>1</string></array></array>", {{"A", "a"}},
     "<string>[x] not found", "the first <string> after A, found on line 1, is on line 3, outside an array of that name"},
    {"ArrayTagInACommentIsNoArray", "<key>A</key><!-- <array> --><string>x</string><key>B</key><array><string>1</string></array>",
     {{"A", "a"}}, "<string>[x] not found",
     "the first <string> after A, found on line 1, is on line 1, outside an array of that name"},
    {"CommentedFirstStringIsRefused", "<key>A</key>\n<array>\n<!-- <string>0</string> -->\n<string>1</string></array>",
     {{"A", "a"}}, "<string>[x] not found",
     "the first <string> after A, found on line 1, stands inside the comment that begins on line 3"},
    {"ClosedCommentBeforeTheFirstEntryIsFine", "<key>A</key><array><!-- old --><string>1</string></array>", {{"A", "a"}},
     "<key>A</key><array><!-- old --><string>a</string>\n\t\t<string>1</string></array>", ""},

    // One array per name.
    {"KeyStandingTwiceIsRefused", "<key>A</key><array><string>1</string></array>\n"
                                  "<key>A</key><array><string>2</string></array>",
     {{"A", "a"}}, "The list has more than one array named A", "A stands in the keys on lines 1 and 2"},
    {"SameKeyInANestedDictionaryIsRefused", "<key>A</key>\n<dict>\n<key>A</key><array><string>1</string></array></dict>",
     {{"A", "a"}}, "The list has more than one array named A", "A stands in the keys on lines 1 and 3"},
    {"LongerKeyOfTheArrayAndTheNameAsKeyAreTwoArrays", "<key>xA</key><array><string>1</string></array>\n"
                                                       "<key>A</key><array><string>2</string></array>",
     {{"A", "a"}}, "The list has more than one array named A", "A stands in the keys on lines 1 and 2"},
    {"KeyInACommentIsNoSecondArray", "<!-- <key>A</key><array> was here -->\n"
                                     "<key>A</key><array><string>1</string></array>",
     {{"A", "a"}}, "<!-- <key>A</key><array> was here -->\n<key>A</key><array><string>a</string>\n\t\t<string>1</string></array>", ""},
    {"LongerKeyBeforeTheOwnKeyIsNoSecondArray", "<key>xA</key><dict/><key>A</key><array><string>1</string></array>",
     {{"A", "a"}}, "<key>xA</key><dict/><key>A</key><array><string>a</string>\n\t\t<string>1</string></array>", ""},

    // What is judged first, and the refusals of names that cannot be located.
    {"SameNameTwiceIsRefused", "<key>A</key><array><string>0</string></array>", {{"A", "1"}, {"A", "2"}},
     "Tree names the array of A twice", ""},
    {"NamesThatReachOneArrayAreRefused", "<key>ifdVendorID</key><array><string>0</string></array>",
     {{"ifdVendorID", "1"}, {"VendorID", "2"}}, "Tree names the array of ifdVendorID twice", ""},
    {"InvalidValueRefusedBeforeAMissingName", cList, {{"ifdSerial", "x"}, {"ifdVendorID", "a\001"}},
     "Value of ifdVendorID is not valid XML text", ""},
    {"NonUtf8ValueRefusedInUtf8List", cList, {{"ifdFriendlyName", "\xff\xfe"}},
     "Value of ifdFriendlyName is not valid XML text", ""},
    {"MissingValueInsertsEmptyEntry", "<key>A</key><array><string>1</string></array>", {{"A", ""}},
     "<key>A</key><array><string></string>\n\t\t<string>1</string></array>", ""},
    {"MissingNameIsRefused", cList, {{"ifdVendorID", "1"}, {"ifdSerial", "2"}}, "Tree[x] not found",
     "the list has no array named ifdSerial"},
    {"EmptyTextIsRefused", "", {{"A", "1"}}, "Tree[x] not found", "the list has no array named A"},
    {"NoEntryBehindNameIsRefused", "<key>A</key><array></array>", {{"A", "1"}}, "<string>[x] not found",
     "no <string> follows A, found on line 1"},
    {"ArrayWithoutEntryIsRefused", "<key>A</key><array>\n\t</array><key>B</key><string>x</string>", {{"A", "1"}},
     "<string>[x] not found", "the first <string> after A, found on line 1, is on line 2, outside an array of that name"},
    {"NoArrayEndBehindNameIsRefused", "<key>A</key><array><string>1</string>", {{"A", "1"}},
     "</array>[x] not found", "no </array> follows A, found on line 1"},
};
// clang-format on

void PrintTo(const InsertCase& row, std::ostream* stream) { *stream << row.name; }

// Holds no state; it ties the row type to the suite, and GetParam returns the current row through
// it.
class InsertEntriesTable : public testing::TestWithParam<InsertCase> {};

TEST_P(InsertEntriesTable, PatchesOrRefuses) {
    const InsertCase& row = GetParam();
    try {
        EXPECT_EQ(Inserted(row.text, row.entries), row.expected);
    } catch (const yel::Exception& refusal) {
        EXPECT_EQ(refusal.what(), row.expected);
        EXPECT_EQ(yel::ReasonOf(refusal), row.reason);
    }
}

// The name generator prints each row through its PrintTo overload, which has to be in the row
// type's namespace to be found. The suites can share the prefix "Cases" because the suite name
// follows it, as in Cases/InsertEntriesTable.PatchesOrRefuses/EmptyTextIsRefused.
INSTANTIATE_TEST_SUITE_P(Cases, InsertEntriesTable, testing::ValuesIn(cInsertCases),
                         testing::PrintToStringParamName());

struct PresenceCase {
    const char* name;
    std::string text;
    std::vector<ArrayEntry> entries;
    bool allFound;
};

// clang-format off
const PresenceCase cPresenceCases[] = {
    {"UpdatedListIsRecognised", cListUpdated, cThreeEntries, true},
    {"OriginalListIsNot", cList, cThreeEntries, false},
    {"EscapedValueIsFoundAsTheListWritesIt", cList, {{"ifdFriendlyName", "Foo & Bar"}}, true},
    {"PartialPresenceIsNotEnough", cList, {{"ifdVendorID", "0x072F"}, {"ifdProductID", "0x5678"}}, false},
    {"EntryOnlyBeforeThePreviousHitIsMissed", cList, {{"ifdProductID", "0x90CC"}, {"ifdVendorID", "0x072F"}},
     false},
    {"SameEntryTwiceMatchesAtThePreviousHit", cList, {{"A", "0x072F"}, {"B", "0x072F"}}, true},
    {"EntryInAnotherArrayCounts", cList, {{"ifdFriendlyName", "0x3437"}}, true},
    {"EmptyTextHoldsNothing", "", {{"A", ""}}, false},
    {"ReferenceInValueFindsTheEntryAsWritten", cList, {{"ifdFriendlyName", "Foo &amp; Bar"}}, true},
    {"RawEntryOfAnEarlierRunIsFound", "<string>Foo & Bar</string><string>A<B</string>",
     {{"A", "Foo & Bar"}, {"B", "A<B"}}, true},
    {"DoubleEscapedFormIsNoMatch", "<string>Foo &amp;amp; Bar</string>", {{"A", "Foo & Bar"}}, false},
};
// clang-format on

void PrintTo(const PresenceCase& row, std::ostream* stream) { *stream << row.name; }

class EntriesInOrderTable : public testing::TestWithParam<PresenceCase> {};

TEST_P(EntriesInOrderTable, FindsEveryEntryInListOrder) {
    const PresenceCase& row = GetParam();
    EXPECT_EQ(FindEntriesInOrder(row.text, row.entries).AllFound(), row.allFound);
}

INSTANTIATE_TEST_SUITE_P(Cases, EntriesInOrderTable, testing::ValuesIn(cPresenceCases),
                         testing::PrintToStringParamName());

TEST(EntriesInOrder, TheEarlierOfTheTwoFormsCounts) {
    const std::string text = "<string>a & b</string><string>a &amp; b</string><string>a & b</string>";
    const std::vector<ArrayEntry> entries = {{"A", "a & b"}, {"B", "a & b"}};
    EXPECT_EQ(FindEntriesInOrder(text, entries).offsets, (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(FindEntriesInOrder(text.substr(1), entries).offsets, (std::vector<std::size_t>{21, 21}));
}

// One comparison of array lengths; the values of the entries play no part, only their names choose
// the arrays.
struct AlignmentCase {
    const char* name;
    std::string text;
    std::vector<ArrayEntry> entries;
    // The whole warning, or empty when none is due, which covers equal arrays as well as a name
    // that is not found. Removing 0x3437 from the sample list gives the counts 2, 1 and 2, in the
    // order of the entries.
    std::string warning;
};

// clang-format off
const AlignmentCase cAlignmentCases[] = {
    {"EqualArraysGiveNoWarning", cList, cThreeEntries, ""},
    {"ShortArrayNamed", Replaced(cList, "\t\t<string>0x3437</string>\n", ""), cThreeEntries,
     "the arrays of Tree hold 2, 1 and 2 entries"},
    {"TwoArraysJoinedByAnd", Replaced(cList, "\t\t<string>ACME One</string>\n", "<string>X</string><string>Y</string>"),
     {{"ifdVendorID", "v"}, {"ifdFriendlyName", "n"}}, "the arrays of Tree hold 2 and 3 entries"},
    {"OnlyEntriesOfTheArrayCount", "<key>A</key><array><string>1</string></array><string>2</string>"
                                   "<key>B</key><array><string>1</string><string>2</string></array>",
     {{"A", "a"}, {"B", "b"}}, "the arrays of Tree hold 1 and 2 entries"},
    {"ArrayNotFoundGivesNoWarning", cList, {{"ifdVendorID", "v"}, {"ifdSerial", "s"}}, ""},
    {"CountedAsAParserCounts", "<key>A</key><array><string>1</string><!-- <string>2</string></array> -->"
                               "<string/><string>3</string></array>"
                               "<key>B</key><array><string>1</string><string>2</string></array>",
     {{"A", "a"}, {"B", "b"}}, "the arrays of Tree hold 3 and 2 entries"},
    {"EveryElementIsOneEntry", "<key>A</key><array><string>1</string><string /><string >2</string ><integer>7</integer>"
                               "<true/><array><string>x</string><string>y</string></array>"
                               "<dict><key>k</key><string>v</string></dict><!-- <string>z</string> --></array>"
                               "<key>B</key><array><string>1</string><string>2</string></array>",
     {{"A", "a"}, {"B", "b"}}, "the arrays of Tree hold 7 and 2 entries"},
};
// clang-format on

void PrintTo(const AlignmentCase& row, std::ostream* stream) { *stream << row.name; }

class AlignmentTable : public testing::TestWithParam<AlignmentCase> {};

TEST_P(AlignmentTable, NamesTheCountsOfUnequalArrays) {
    EXPECT_EQ(DescribeUnequalArrays(LocateArrays(GetParam().text, GetParam().entries)), GetParam().warning);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlignmentTable, testing::ValuesIn(cAlignmentCases),
                         testing::PrintToStringParamName());

struct RegistrationCase {
    const char* name;
    std::string text;
    std::vector<ArrayEntry> entries;
    std::size_t index;  // npos when no index holds every value
};

const std::size_t cNone = std::string_view::npos;
const std::string cThreeReaders =
    "<key>V</key><array><string>1</string><string>2</string><string>1</string></array>"
    "<key>P</key><array><string>7</string><string>8</string><string>8</string></array>"
    "<key>N</key><array><string>A &amp; B</string><string>C</string><string>C</string></array>";

// clang-format off
const RegistrationCase cRegistrationCases[] = {
    {"FirstReader", cThreeReaders, {{"V", "1"}, {"P", "7"}, {"N", "A & B"}}, 0},
    {"LaterReaderWhoseValuesStandEarlier", cThreeReaders, {{"V", "1"}, {"P", "8"}, {"N", "C"}}, 2},
    {"AnyOrderOfTree", cThreeReaders, {{"N", "C"}, {"P", "8"}, {"V", "1"}}, 2},
    {"ValuesOfDifferentReadersOnly", cThreeReaders, {{"V", "2"}, {"P", "7"}, {"N", "A & B"}}, cNone},
    {"RawFormCounts", Replaced(cThreeReaders, "A &amp; B", "A & B"), {{"V", "1"}, {"N", "A & B"}}, 0},
    {"CommentedEntryIsSkipped", "<key>V</key><array><string>1</string><!--<string>2</string>--><string>2</string></array>"
                                "<key>P</key><array><string>7</string><string>8</string></array>",
     {{"V", "2"}, {"P", "8"}}, 1},
    {"EmptyElementIsAnEmptyEntry", "<key>V</key><array><string>1</string><string/></array>"
                                   "<key>P</key><array><string>7</string><string>8</string></array>",
     {{"V", ""}, {"P", "8"}}, 1},
    {"IndexBeyondAShorterArrayHoldsNothing", "<key>V</key><array><string>1</string><string>2</string></array>"
                                             "<key>P</key><array><string>8</string></array>",
     {{"V", "2"}, {"P", "8"}}, cNone},
    {"SpacedStringTagIsAnIndexAndMatches", "<key>V</key><array><string>1</string><string >2</string></array>"
                                           "<key>P</key><array><string>7</string><string>8</string></array>",
     {{"V", "2"}, {"P", "8"}}, 1},
    {"OtherElementIsAnIndex", "<key>V</key><array><string>1</string><integer>5</integer><string>2</string></array>"
                              "<key>P</key><array><string>7</string><string>8</string><string>9</string></array>",
     {{"V", "2"}, {"P", "8"}}, cNone},
    {"NestedArrayIsOneIndexAndNoEntryOfItsOwn",
     "<key>V</key><array><string>1</string><array><string>2</string></array><string>2</string></array>"
     "<key>P</key><array><string>7</string><string>8</string><string>9</string></array>",
     {{"V", "2"}, {"P", "8"}}, cNone},
    {"ArrayNotLocated", cThreeReaders, {{"V", "1"}, {"X", "7"}}, cNone},
};
// clang-format on

void PrintTo(const RegistrationCase& row, std::ostream* stream) { *stream << row.name; }

class RegistrationTable : public testing::TestWithParam<RegistrationCase> {};

TEST_P(RegistrationTable, FindsTheIndexThatHoldsEveryValue) {
    EXPECT_EQ(RegisteredIndex(LocateArrays(GetParam().text, GetParam().entries)), GetParam().index);
}

INSTANTIATE_TEST_SUITE_P(Cases, RegistrationTable, testing::ValuesIn(cRegistrationCases),
                         testing::PrintToStringParamName());

}  // namespace

}  // namespace harlowmere
