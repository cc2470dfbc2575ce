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

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

// clang-format off
const std::vector<ArrayEntry> cThreeEntries = {
    {"ifdVendorID", "0x1234"}, {"ifdProductID", "0x5678"}, {"ifdFriendlyName", "New & <Reader>"}};

struct InsertCase {
    const char* name;
    std::string text;
    std::vector<ArrayEntry> entries;
    std::string expected;  // the patched text, or the text of the exception
};
// clang-format on

// clang-format off
const InsertCase cInsertCases[] = {
    {"NewFirstEntryTakesOverIndentationAndValuesAreEscaped", cList, cThreeEntries, cListUpdated},
    {"NamesOutOfFileOrderStillFindTheirArrays", "<key>A</key><array><string>1</string></array>"
                                                "<key>B</key><array><string>2</string></array>",
     {{"B", "b"}, {"A", "a"}},
     "<key>A</key><array><string>a</string>\n\t\t<string>1</string></array>"
     "<key>B</key><array><string>b</string>\n\t\t<string>2</string></array>"},
    {"NameInCommentBeforeItsOwnKeyFindsItsArray", "<!-- B -->\n<key>B</key>\n<array><string>2</string></array>",
     {{"B", "b"}},
     "<!-- B -->\n<key>B</key>\n<array><string>b</string>\n\t\t<string>2</string></array>"},
    {"NameInsideLongerKeyFindsThatArray", "<key>ifdVendorID</key><array><string>1</string></array>", {{"VendorID", "v"}},
     "<key>ifdVendorID</key><array><string>v</string>\n\t\t<string>1</string></array>"},
    {"ReferencesInValueKept", "<key>A</key><array><string>1</string></array>", {{"A", "Foo &amp; Bar &#xE9; ]]>"}},
     "<key>A</key><array><string>Foo &amp; Bar &#xE9; ]]&gt;</string>\n\t\t<string>1</string></array>"},
    {"OtherEncodingTakesNonUtf8Bytes", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><key>A</key><array><string>1</string></array>",
     {{"A", "Caf\xe9"}},
     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><key>A</key><array><string>Caf\xe9</string>\n\t\t<string>1</string></array>"},
    {"NameInCommentBeforeAnotherKeysArrayIsRefused", "<!-- B -->\n<key>A</key><array><string>1</string></array>"
                                                     "<key>B</key><array><string>2</string></array>",
     {{"B", "b"}}, "<string>[x] not found"},
    {"ValueHoldingALaterNameIsRefusedThere", "<key>A</key><array><string>1</string></array>"
                                             "<key>B</key><array><string>2</string></array>",
     {{"A", "xBx"}, {"B", "y"}}, "<string>[x] not found"},
    {"EmptyArrayElementIsRefused", "<key>A</key><array/><key>B</key><array><string>1</string></array>", {{"A", "a"}},
     "<string>[x] not found"},
    {"EmptyKeyBeforeArrayIsRefused", "<!-- A --><key/><array><string>1</string></array>", {{"A", "a"}},
     "<string>[x] not found"},
    {"StringValuedKeyIsRefused", "<key>A</key><string>x</string><key>B</key><array><string>1</string></array>",
     {{"A", "a"}}, "<string>[x] not found"},
    {"StringValuedKeyWithoutArrayEndReportsArrayEnd", "<key>A</key><string>x</string>", {{"A", "a"}},
     "</array>[x] not found"},
    {"SameNameTwiceSeesTheEarlierInsertion", "<key>A</key><array><string>0</string></array>", {{"A", "1"}, {"A", "2"}},
     "<key>A</key><array><string>2</string>\n\t\t<string>1</string>\n\t\t<string>0</string></array>"},
    {"InvalidValueRefusedBeforeAMissingName", cList, {{"ifdSerial", "x"}, {"ifdVendorID", "a\001"}},
     "Value of ifdVendorID is not valid XML text"},
    {"NonUtf8ValueRefusedInUtf8List", cList, {{"ifdFriendlyName", "\xff\xfe"}},
     "Value of ifdFriendlyName is not valid XML text"},
    {"MissingValueInsertsEmptyEntry", "<key>A</key><array><string>1</string></array>", {{"A", ""}},
     "<key>A</key><array><string></string>\n\t\t<string>1</string></array>"},
    {"MissingNameIsRefused", cList, {{"ifdVendorID", "1"}, {"ifdSerial", "2"}}, "Tree[x] not found"},
    {"EmptyTextIsRefused", "", {{"A", "1"}}, "Tree[x] not found"},
    {"NoEntryBehindNameIsRefused", "<key>A</key><array></array>", {{"A", "1"}}, "<string>[x] not found"},
    {"ArrayWithoutEntryIsRefused", "<key>A</key><array>\n\t</array><key>B</key><string>x</string>", {{"A", "1"}},
     "<string>[x] not found"},
    {"NoArrayEndBehindNameIsRefused", "<key>A</key><array><string>1</string>", {{"A", "1"}},
     "</array>[x] not found"},
};
// clang-format on

void PrintTo(const InsertCase& row, std::ostream* stream) { *stream << row.name; }

class InsertEntriesTable : public testing::TestWithParam<InsertCase> {};

TEST_P(InsertEntriesTable, PatchesOrRefuses) {
    const InsertCase& row = GetParam();
    try {
        EXPECT_EQ(InsertEntries(row.text, row.entries), row.expected);
    } catch (const yel::Exception& refusal) {
        EXPECT_EQ(refusal.what(), row.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InsertEntriesTable, testing::ValuesIn(cInsertCases),
                         testing::PrintToStringParamName());

struct PresenceCase {
    const char* name;
    std::string text;
    std::vector<ArrayEntry> entries;
    bool alreadyUpdated;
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

class AlreadyUpdatedTable : public testing::TestWithParam<PresenceCase> {};

TEST_P(AlreadyUpdatedTable, TellsWhetherEveryEntryIsPresent) {
    const PresenceCase& row = GetParam();
    EXPECT_EQ(IsAlreadyUpdated(row.text, row.entries, false).AllFound(), row.alreadyUpdated);
    EXPECT_EQ(IsAlreadyUpdated(row.text, row.entries, true).AllFound(), row.alreadyUpdated);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlreadyUpdatedTable, testing::ValuesIn(cPresenceCases),
                         testing::PrintToStringParamName());

TEST(AlreadyUpdated, TheEarlierOfTheTwoFormsCounts) {
    const std::string text = "<string>a & b</string><string>a &amp; b</string><string>a & b</string>";
    const std::vector<ArrayEntry> entries = {{"A", "a & b"}, {"B", "a & b"}};
    EXPECT_EQ(IsAlreadyUpdated(text, entries, true).offsets, (std::vector<std::size_t>{0, 0}));
    EXPECT_EQ(IsAlreadyUpdated(text.substr(1), entries, true).offsets, (std::vector<std::size_t>{21, 21}));
}

struct AlignmentCase {
    const char* name;
    std::string text;
    std::vector<ArrayEntry> entries;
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
};
// clang-format on

void PrintTo(const AlignmentCase& row, std::ostream* stream) { *stream << row.name; }

class AlignmentTable : public testing::TestWithParam<AlignmentCase> {};

TEST_P(AlignmentTable, NamesTheCountsOfUnequalArrays) {
    EXPECT_EQ(DescribeUnequalArrays(GetParam().text, GetParam().entries), GetParam().warning);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlignmentTable, testing::ValuesIn(cAlignmentCases),
                         testing::PrintToStringParamName());

}  // namespace

}  // namespace harlowmere
