#include "yel/Exception.h"

#include <gtest/gtest.h>

#include <cerrno>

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

// A failure with its cause is still caught, and printed, as the class it derives from: the
// cause travels beside the text and never changes it.
TEST(YelException, ReasonTravelsBesideTheUnchangedText) {
    try {
        throw yel::ReasonedCodeException(quan::ERROR_WRITE, "cannot open /x for writing: Permission denied");
    } catch (const quan::Exception& e) {
        EXPECT_EQ(quan::ERROR_WRITE, e.code);
        EXPECT_STREQ("ERROR_WRITE", e.what());
        EXPECT_EQ("cannot open /x for writing: Permission denied", yel::ReasonOf(e));
    }
    try {
        throw yel::ReasonedException("Location not found", "no candidate exists as a file: /a: a directory");
    } catch (const yel::Exception& e) {
        EXPECT_STREQ("Location not found", e.what());
        EXPECT_EQ("no candidate exists as a file: /a: a directory", yel::ReasonOf(e));
    }
    EXPECT_EQ("", yel::ReasonOf(yel::Exception("Restore not implemented")));
    EXPECT_EQ("/etc/x.cfg: No such file or directory", yel::DescribeSystemError("/etc/x.cfg", ENOENT));
}

}  // namespace
