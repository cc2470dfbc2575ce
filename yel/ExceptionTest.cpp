#include "yel/Exception.h"

#include <gtest/gtest.h>

namespace {

TEST(YelException, CarriesItsText) {
    try {
        throw yel::Exception("FileConfig: unable to open config file x.cfg");
    } catch (const std::exception& e) {
        EXPECT_STREQ("FileConfig: unable to open config file x.cfg", e.what());
    }
}

TEST(YelException, FileExceptionIsCaughtAsException) {
    try {
        throw yel::FileException("Cannot open file");
    } catch (const yel::Exception& e) {
        EXPECT_STREQ("Cannot open file", e.what());
        EXPECT_NE(nullptr, dynamic_cast<const yel::FileException*>(&e));
    }
}

}  // namespace
