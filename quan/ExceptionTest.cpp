/*
 * Checks the code and text of a quan::Exception for codes with a mnemonic, codes without one and
 * text from the caller, along with the static lookups behind them. It also holds the wide message
 * to its promise of a pointer that is never null and outlives the exception.
 */
#include "quan/Exception.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

TEST(Exception, EveryCodeCarriesItsMnemonic) {
    // clang-format off
    const struct {
        // Written as plain numbers below, so changing a constant's value in the header makes this
        // test fail.
        TResult code;
        const char* mnemonic;
    } cases[] = {
        {0x0, "SUCCESS"},
        {0x2, "ERROR_FILE_NOT_FOUND"},
        {0xD, "ERROR_DATA"},
        {0x1D, "ERROR_WRITE"},
        {0x1E, "ERROR_READ"},
        {0x56, "ERROR_PASSWORD"},
        {0x57, "ERROR_PARAM"},
        {0x6E, "ERROR_FILE_OPEN"},
        {0x7A, "ERROR_SIZE"},
        {0x459, "NO_UNICODE_TRANSLATION"},
        {0x45D, "ERROR_IO"},
        {0x667, "INVALID_COMMAND_LINE"},
        {0x80004001, "ERROR_NOT_IMPLEMENTED"},
        {0x8009000E, "ERROR_MEM"},
        {0x80090011, "ERROR_ITEM_NOT_FOUND"},
        {0x80090020, "ERROR_INTERNAL"},
    };
    // clang-format on
    for (const auto& c : cases) {
        const quan::Exception e(c.code);
        EXPECT_EQ(c.code, e.code);
        EXPECT_STREQ(c.mnemonic, e.what()) << std::hex << c.code;
        EXPECT_EQ(c.mnemonic, quan::Exception::TResultToMnemonicStr(c.code));
        EXPECT_EQ(c.mnemonic, quan::Exception::GetResultString(c.code));
    }
}

TEST(Exception, CodesWithoutMnemonicAreUnknownError) {
    // 0x8009000F is one above ERROR_MEM, and the all-ones value uses the full 64 bits, so neither
    // a near miss nor a truncated comparison passes.
    for (TResult code : {TResult{1}, TResult{0x1234}, TResult{0xFFFFFFFFFFFFFFFF}, TResult{0x8009000F}}) {
        EXPECT_STREQ("Unknown error", quan::Exception(code).what()) << std::hex << code;
        EXPECT_EQ("", quan::Exception::TResultToMnemonicStr(code));
        EXPECT_EQ("Unknown error", quan::Exception::GetResultString(code));
    }
}

TEST(Exception, CallersTextReplacesTheMnemonic) {
    // Code 2 has a mnemonic of its own, which must not show up.
    const quan::Exception e(2, "abc");
    EXPECT_EQ(2u, e.code);
    EXPECT_STREQ("abc", e.what());
}

TEST(Exception, WhatWIsEmptyNeverNull) {
    for (const quan::Exception& e : {quan::Exception(quan::ERROR_SIZE), quan::Exception(7, "text")}) {
        ASSERT_NE(nullptr, e.whatW());
        EXPECT_STREQ(L"", e.whatW());
    }
}

// A caller may keep the pointer after the exception is gone: it must not point into it.
TEST(Exception, WhatWStaysValidAfterTheException) {
    const quan::Exception* e = new quan::Exception(quan::ERROR_SIZE);
    const wchar_t* text = e->whatW();
    // std::less orders unrelated pointers consistently, which the built-in < does not promise.
    const std::less<const void*> before;
    // True when the text starts before the object or at or beyond its end. This must run before
    // the delete, while e is still a valid pointer.
    EXPECT_TRUE(before(text, e) || !before(text, e + 1));
    delete e;
    EXPECT_EQ(L'\0', text[0]);  // a read of freed memory, were it inside
}

TEST(Exception, GetResultStringAShowsEveryCodeInHex) {
    // 0x7a has a mnemonic, yet this function ignores it.
    EXPECT_EQ("Unknown error (0x0000007a)", quan::Exception::GetResultStringA(0x7a));
    EXPECT_EQ("Unknown error (0x00000002)", quan::Exception::GetResultStringA(2));
    EXPECT_EQ("Unknown error (0x8009000e)", quan::Exception::GetResultStringA(quan::ERROR_MEM));
    // Nine digits go past the minimum width of eight and must not be cut.
    EXPECT_EQ("Unknown error (0x123456789)", quan::Exception::GetResultStringA(0x123456789));
    EXPECT_EQ("Unknown error (0xffffffffffffffff)", quan::Exception::GetResultStringA(0xFFFFFFFFFFFFFFFF));
}

TEST(Exception, IsCaughtAsStdException) {
    try {
        throw quan::Exception(quan::ERROR_DATA);
    } catch (const std::exception& e) {
        // Caught by reference, so the call reaches the override; a copy into std::exception would
        // lose the text.
        EXPECT_STREQ("ERROR_DATA", e.what());
    }
}

}  // namespace
