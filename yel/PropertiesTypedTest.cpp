/*
 * Fixes what the typed getters return for suffixed, overflowing, unreadable and missing values.
 * The text goes in through Put and is interpreted when a getter is called, so one stored value can
 * give a different result for each type. The expected numbers need a 32-bit int and a 64-bit
 * unsigned long.
 */
#include "yel/Properties.h"

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "yel/Exception.h"

namespace yel {
namespace {

// Stores the value exactly as given, blanks at its ends included, as a caller's Put does.
void Store(Properties& properties, const std::string& name, const std::string& value) {
    // Storing again under the same name replaces the value, which the loops over truth words rely
    // on.
    properties.Put(name, value);
}

struct NumberCase {
    std::string value;
    int asInt;
    unsigned int asUInt;
    unsigned long asULong;
};

// "3g" is 3 * 1073741824 = 3221225472, which fits the unsigned types but wraps to -1073741824 in
// an int. "4g" is exactly 2 to the power 32, so 32 bits keep 0 of it. In "3kb " the blank at the
// end keeps the suffix from being recognised, which leaves a plain 3.
TEST(PropertiesTypedTest, NumericGettersScaleBySuffixAndWrapInTheirWidth) {
    // clang-format off
    const NumberCase cases[] = {
        {"16k", 16384, 16384U, 16384UL},
        {"16K", 16384, 16384U, 16384UL},
        {"16kb", 16384, 16384U, 16384UL},
        {"16KB", 16384, 16384U, 16384UL},
        {"16kB", 16384, 16384U, 16384UL},
        {"2MB", 2097152, 2097152U, 2097152UL},
        {"1gb", 1073741824, 1073741824U, 1073741824UL},
        {"1g", 1073741824, 1073741824U, 1073741824UL},
        {"3 kb", 3072, 3072U, 3072UL},
        {"3kb ", 3, 3U, 3UL},
        {"5kib", 5, 5U, 5UL},
        {"-3k", -3072, 4294964224U, 18446744073709548544UL},
        {"3g", -1073741824, 3221225472U, 3221225472UL},
        {"4g", 0, 0U, 4294967296UL},
        {" 42", 42, 42U, 42UL},
        {"0x1F", 0, 0U, 0UL},
        {"017", 17, 17U, 17UL},
        {"0", 0, 0U, 0UL},
        {"+8m", 8388608, 8388608U, 8388608UL},
        {"12 apples", 12, 12U, 12UL},
        // No readable number: 0, whatever the multiplier.
        {"k", 0, 0U, 0UL},
        {"abc", 0, 0U, 0UL},
        {"   ", 0, 0U, 0UL},
        // Out of range: what the stream extraction stores.
        {"99999999999", INT_MAX, UINT_MAX, 99999999999UL},
        {"-99999999999", INT_MIN, UINT_MAX, 18446743973709551617UL},
        {"99999999999999999999", INT_MAX, UINT_MAX, ULONG_MAX},
        {"-1", -1, UINT_MAX, ULONG_MAX},
    };
    // clang-format on
    for (const NumberCase& c : cases) {
        Properties properties;
        Store(properties, "n", c.value);
        // The default 77 is no expected result in the table, so a 0 here is known to come from
        // reading the text and not from falling back.
        EXPECT_EQ(properties.GetAsInt("n", 77), c.asInt) << '"' << c.value << '"';
        EXPECT_EQ(properties.GetAsUInt("n", 77U), c.asUInt) << '"' << c.value << '"';
        EXPECT_EQ(properties.GetAsULong("n", 77UL), c.asULong) << '"' << c.value << '"';
    }
}

TEST(PropertiesTypedTest, AbsentOrEmptyValueYieldsTheDefault) {
    Properties properties;
    Store(properties, "empty", "");
    for (const char* name : {"empty", "missing"}) {
        EXPECT_EQ(properties.GetAsInt(name, -5), -5) << name;
        EXPECT_EQ(properties.GetAsUInt(name, 6U), 6U) << name;
        EXPECT_EQ(properties.GetAsULong(name, 7UL), 7UL) << name;
        // Both defaults are tried, since a getter that returned one fixed value would pass a
        // single check.
        EXPECT_TRUE(properties.GetAsBool(name, true)) << name;
        EXPECT_FALSE(properties.GetAsBool(name, false)) << name;
    }
}

TEST(PropertiesTypedTest, GetAsBoolReadsOnlyTheExactTruthWords) {
    Properties properties;
    for (const char* word : {"TRUE", "true", "1", "yes"}) {
        Store(properties, "b", word);
        // The default is the opposite of the expected answer, so a word that fell through to it
        // would fail the test.
        EXPECT_TRUE(properties.GetAsBool("b", false)) << word;
    }
    for (const char* word : {"FALSE", "false", "0", "no"}) {
        Store(properties, "b", word);
        EXPECT_FALSE(properties.GetAsBool("b", true)) << word;
    }
}

// Words are compared whole, without trimming or folding case, so "TRUE " and "Yes" are both
// refused.
TEST(PropertiesTypedTest, GetAsBoolQuotesTheStoredTextOfAnyOtherValue) {
    for (const char* word : {"Yes", "TRUE ", "on", "2", " no"}) {
        Properties properties;
        Store(properties, "flag", word);
        try {
            // The default does not rescue a bad value; it serves only when the text is empty or
            // absent.
            properties.GetAsBool("flag", true);
            ADD_FAILURE() << "no exception for \"" << word << '"';
        } catch (const Exception& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Bad value for boolean option \"" + std::string(word) + "\"");
        }
        EXPECT_EQ(properties.Get("flag"), word);
    }
}

}  // namespace
}  // namespace yel
