#include "app/XmlMarkup.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace harlowmere {

namespace {

// The scanner gives each '<' that FindMarkup finds, one after the other and from wherever it
// is sent, on texts of every length around the 64-byte blocks it reads: the first and the
// last block cut short, a '<' as the first or last byte of a block, a Seek backwards, behind
// the end, and into the block it is reading.
TEST(MarkupScanner, GivesEachMarkupFindMarkupFinds) {
    std::mt19937 random(28);
    const char alphabet[] = {'<', 'a', '\n', static_cast<char>('<' | 0x80)};
    for (int round = 0; round < 3000; ++round) {
        std::string text(random() % 200, ' ');
        for (char& c : text) {
            c = alphabet[random() % 4];
        }
        const std::string_view view = text;
        std::size_t from = random() % (text.size() + 3);
        MarkupScanner scanner(view, from);
        for (int step = 0; step < 40; ++step) {
            const std::size_t expected = FindMarkup(view, from);
            const std::size_t at = scanner.Next();
            ASSERT_EQ(at, expected) << text.size() << " bytes, from " << from;
            if (random() % 4 == 0) {
                from = random() % (text.size() + 3);
                scanner.Seek(from);
            } else if (at == std::string_view::npos) {
                break;
            } else {
                from = at + 1;
            }
        }
    }
}

TEST(MarkupMask, VectorCompareAgreesWithBytes) {
    std::mt19937 random(64);
    for (int round = 0; round < 2000; ++round) {
        char block[64];
        for (char& c : block) {
            c = static_cast<char>(random() % 3 == 0 ? '<' : random() % 256);
        }
        ASSERT_EQ(MarkupMask(block), MarkupMaskByBytes(block));
    }
}

}  // namespace

}  // namespace harlowmere
