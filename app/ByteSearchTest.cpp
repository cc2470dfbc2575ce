#include "app/ByteSearch.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>

namespace harlowmere {

namespace {

/// The count the plain way: place by place, up to the first place where `stop` begins.
std::size_t CountPlainly(const std::string& text, const std::string& needle, const std::string& stop,
                         std::size_t from) {
    std::size_t count = 0;
    for (std::size_t at = from; at < text.size(); ++at) {
        if (text.compare(at, stop.size(), stop) == 0) {
            break;
        }
        count += text.compare(at, needle.size(), needle) == 0 ? 1 : 0;
    }
    return count;
}

struct CountCase {
    const char* name;
    std::string text;
    std::size_t from;
    std::size_t count;
};

const std::string cEntries =
    "<array><string>1</string><string>2</string><string>3</string></array><string>4</string>";

// clang-format off
const CountCase cCountCases[] = {
    {"EntriesUpToTheStop", cEntries, 0, 3},
    {"FromBehindTheFirstEntry", cEntries, 8, 2},
    {"FromBehindTheStopCountsOn", cEntries, 62, 1},
    {"StopFirst", "</array><string>", 0, 0},
    {"NoStopCountsToTheEnd", std::string(40, '-') + "<string><string>" + std::string(17, '-') + "<string>", 0, 3},
    {"EntryEndingAtTheTextEnd", std::string(21, '-') + "<string>", 0, 1},
    {"FromBeyondTheText", cEntries, cEntries.size() + 1, 0},
    {"EmptyText", "", 0, 0},
};
// clang-format on

void PrintTo(const CountCase& row, std::ostream* stream) { *stream << row.name; }

class CountTable : public testing::TestWithParam<CountCase> {};

TEST_P(CountTable, CountsEntriesBeforeTheStop) {
    EXPECT_EQ(CountBytesUntil(GetParam().text, "<string>", "</array>", GetParam().from), GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Cases, CountTable, testing::ValuesIn(cCountCases),
                         testing::PrintToStringParamName());

// Dense random texts put needles, stops and their near misses on every offset of a step
// and across the end of the text, where the sixteen-place tests hand over to the plain search.
TEST(CountBytesUntil, AgreesWithThePlainCountOnRandomTexts) {
    std::mt19937 random(7);
    const char alphabet[] = "<<a>>/b";
    const std::string needles[][2] = {{"<a>", "</>"}, {"aa", "<b"}, {"<ab>", ">"}};
    for (int round = 0; round < 3000; ++round) {
        std::string text(std::uniform_int_distribution<int>(0, 80)(random), ' ');
        for (char& c : text) {
            c = alphabet[std::uniform_int_distribution<int>(0, 6)(random)];
        }
        const std::size_t from = std::uniform_int_distribution<std::size_t>(0, text.size() + 1)(random);
        for (const auto& pair : needles) {
            ASSERT_EQ(CountBytesUntil(text, pair[0], pair[1], from),
                      CountPlainly(text, pair[0], pair[1], from))
                << '"' << text << "\" from " << from << " counting " << pair[0] << " until " << pair[1];
        }
    }
}

}  // namespace

}  // namespace harlowmere
