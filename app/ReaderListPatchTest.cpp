#include "app/ReaderListPatch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "yel/Exception.h"

namespace {

const char kList[] =
    "<dict>\n"
    "\t<key>ifdVendorID</key>\n"
    "\t<array>\n"
    "\t\t<string>0x072F</string>\n"
    "\t\t<string>0x08E6</string>\n"
    "\t</array>\n"
    "\t<key>ifdProductID</key>\n"
    "\t<array>\n"
    "\t\t<string>0x90CC</string>\n"
    "\t\t<string>0x3437</string>\n"
    "\t</array>\n"
    "\t<key>ifdFriendlyName</key>\n"
    "\t<array>\n"
    "\t\t<string>ACME One</string>\n"
    "\t\t<string>Foo &amp; Bar</string>\n"
    "\t</array>\n"
    "</dict>\n";

const char kListUpdated[] =
    "<dict>\n"
    "\t<key>ifdVendorID</key>\n"
    "\t<array>\n"
    "\t\t<string>0x1234</string>\n"
    "\t\t<string>0x072F</string>\n"
    "\t\t<string>0x08E6</string>\n"
    "\t</array>\n"
    "\t<key>ifdProductID</key>\n"
    "\t<array>\n"
    "\t\t<string>0x5678</string>\n"
    "\t\t<string>0x90CC</string>\n"
    "\t\t<string>0x3437</string>\n"
    "\t</array>\n"
    "\t<key>ifdFriendlyName</key>\n"
    "\t<array>\n"
    "\t\t<string>New &amp; &lt;Reader></string>\n"
    "\t\t<string>ACME One</string>\n"
    "\t\t<string>Foo &amp; Bar</string>\n"
    "\t</array>\n"
    "</dict>\n";

// clang-format off
const std::vector<ArrayEntry> kThreeEntries = {
    {"ifdVendorID", "0x1234"}, {"ifdProductID", "0x5678"}, {"ifdFriendlyName", "New & <Reader>"}};

struct InsertCase {
    const char* name;
    std::string text;
    std::vector<ArrayEntry> entries;
    std::string expected;  // the patched text, or the text of the exception
};
// clang-format on

// clang-format off
const InsertCase kInsertCases[] = {
    {"NewFirstEntryTakesOverIndentationAndValuesAreEscaped", kList, kThreeEntries, kListUpdated},
    {"NamesOutOfFileOrderStillFindTheirArrays", "<key>A</key><array><string>1</string></array>"
                                                "<key>B</key><array><string>2</string></array>",
     {{"B", "b"}, {"A", "a"}},
     "<key>A</key><array><string>a</string>\n\t\t<string>1</string></array>"
     "<key>B</key><array><string>b</string>\n\t\t<string>2</string></array>"},
    {"NameMentionedBeforeItsKeyMatchesThere", "<!-- B -->\n<key>A</key><array><string>1</string></array>"
                                              "<key>B</key><array><string>2</string></array>",
     {{"B", "b"}},
     "<!-- B -->\n<key>A</key><array><string>b</string>\n\t\t<string>1</string></array>"
     "<key>B</key><array><string>2</string></array>"},
    {"LaterSearchesSeeEarlierInsertions", "<key>A</key><array><string>1</string></array>"
                                          "<key>B</key><array><string>2</string></array>",
     {{"A", "xBx"}, {"B", "y"}},
     "<key>A</key><array><string>xBx</string>\n\t\t<string>y</string>\n\t\t<string>1</string></array>"
     "<key>B</key><array><string>2</string></array>"},
    {"MissingValueInsertsEmptyEntry", "<key>A</key><array><string>1</string></array>", {{"A", ""}},
     "<key>A</key><array><string></string>\n\t\t<string>1</string></array>"},
    {"MissingNameIsRefused", kList, {{"ifdVendorID", "1"}, {"ifdSerial", "2"}}, "Tree[x] not found"},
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

INSTANTIATE_TEST_SUITE_P(Cases, InsertEntriesTable, testing::ValuesIn(kInsertCases),
                         [](const testing::TestParamInfo<InsertCase>& info) { return info.param.name; });

struct PresenceCase {
    const char* name;
    std::string text;
    std::vector<ArrayEntry> entries;
    bool alreadyUpdated;
};

// clang-format off
const PresenceCase kPresenceCases[] = {
    {"UpdatedListIsRecognised", kListUpdated, kThreeEntries, true},
    {"OriginalListIsNot", kList, kThreeEntries, false},
    {"EscapedValueIsFoundAsTheListWritesIt", kList, {{"ifdFriendlyName", "Foo & Bar"}}, true},
    {"PartialPresenceIsNotEnough", kList, {{"ifdVendorID", "0x072F"}, {"ifdProductID", "0x5678"}}, false},
    {"EntryOnlyBeforeThePreviousHitIsMissed", kList, {{"ifdProductID", "0x90CC"}, {"ifdVendorID", "0x072F"}},
     false},
    {"SameEntryTwiceMatchesAtThePreviousHit", kList, {{"A", "0x072F"}, {"B", "0x072F"}}, true},
    {"EntryInAnotherArrayCounts", kList, {{"ifdFriendlyName", "0x3437"}}, true},
    {"EmptyTextHoldsNothing", "", {{"A", ""}}, false},
};
// clang-format on

void PrintTo(const PresenceCase& row, std::ostream* stream) { *stream << row.name; }

class AlreadyUpdatedTable : public testing::TestWithParam<PresenceCase> {};

TEST_P(AlreadyUpdatedTable, TellsWhetherEveryEntryIsPresent) {
    const PresenceCase& row = GetParam();
    EXPECT_EQ(IsAlreadyUpdated(row.text, row.entries, false).AllFound(), row.alreadyUpdated);
    EXPECT_EQ(IsAlreadyUpdated(row.text, row.entries, true).AllFound(), row.alreadyUpdated);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlreadyUpdatedTable, testing::ValuesIn(kPresenceCases),
                         [](const testing::TestParamInfo<PresenceCase>& info) { return info.param.name; });

}  // namespace
