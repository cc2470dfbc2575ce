#include "app/ByteSearch.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace harlowmere {

namespace {

// The searches give what std::string_view::find gives on the same text, also for a start
// beyond the end, an empty needle, and a needle that would reach past the end.
TEST(FindBytes, AgreesWithFindOnRandomTexts) {
    std::mt19937 random(19);
    const char alphabet[] = "<as/>";
    for (int round = 0; round < 2000; ++round) {
        std::string text(random() % 24, ' ');
        for (char& c : text) {
            c = alphabet[random() % 5];
        }
        std::string needle(random() % 4, ' ');
        for (char& c : needle) {
            c = alphabet[random() % 5];
        }
        const std::string_view view = text;
        const std::size_t from = random() % 28;
        const std::size_t to = random() % 28;
        ASSERT_EQ(FindBytes(view, needle, from), view.find(needle, from))
            << text << " " << needle << " " << from;
        ASSERT_EQ(FindBytesBefore(view, needle, from, to), view.substr(0, to).find(needle, from))
            << text << " " << needle << " " << from << " " << to;
    }
}

}  // namespace

}  // namespace harlowmere
