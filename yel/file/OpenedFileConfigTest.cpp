#include "yel/file/OpenedFileConfig.h"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TempDirTest.h"
#include "yel/Exception.h"

namespace yel {
namespace {

class OpenedFileConfigTest : public testkit::TempDirTest {
protected:
    static OpenedFile OpenConfiguration(const std::string& path) {
        OpenOptions options;
        options.trust = ETrust::Configuration;
        options.allowUnopened = true;
        return OpenedFile::Open(path, options);
    }
};

// What was opened is what is read: a file put under the name afterwards is never taken, and
// the configuration stays bound to the name.
TEST_F(OpenedFileConfigTest, ReadsTheOpenedFileNotWhatTheNameHoldsLater) {
    const std::string path = Write("reader.cfg", "Tree=ifdVendorID\nifdVendorID=0x2B7D\n");
    const OpenedFile file = OpenConfiguration(path);
    const std::string swapped = Write("swapped.cfg", "Tree=ifdProductID\n");
    ASSERT_EQ(std::rename(swapped.c_str(), path.c_str()), 0);

    const OpenedFileConfig config(path, file);
    EXPECT_EQ(config.Get("Tree"), "ifdVendorID");
    EXPECT_EQ(config.Get("ifdVendorID"), "0x2B7D");
    EXPECT_EQ(config.path, path);
    EXPECT_FALSE(config.allowMissing);
}

// A file that could not be opened is the configuration's usual refusal, with the walk's cause.
TEST_F(OpenedFileConfigTest, UnopenedFileIsRefusedWithTheWalksCause) {
    const std::string path = PathOf("missing.cfg");
    const OpenedFile file = OpenConfiguration(path);
    ASSERT_FALSE(file.IsOpen());
    try {
        const OpenedFileConfig config(path, file);
        FAIL() << "an unopened configuration was read";
    } catch (const Exception& refusal) {
        EXPECT_EQ(std::string(refusal.what()), "FileConfig: unable to open config file " + path);
        EXPECT_EQ(ReasonOf(refusal), file.OpenFailure());
        EXPECT_EQ(ReasonOf(refusal), path + ": No such file or directory");
    }
}

}  // namespace
}  // namespace yel
