// The update through the file layer's seam: its word on what the new list goes without (an
// extended attribute that the system refuses to the new file and says a saved file need not
// carry, as it does with some it manages itself), and a list cut short by another program
// while it is compared before the commit.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "tests/support/ExtendedAttributes.h"
#include "tests/support/FaultySystem.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/TempDirTest.h"
#include "tests/support/TestUpdateSettings.h"
#include "yel/Exception.h"
#include "yel/FileConfig.h"
#include "yel/file/System.h"

namespace harlowmere {
namespace {

const char cAttribute[] = "user.harlowmere-test";

class DoUpdateTest : public testkit::TempDirTest {};

// Root's update, by rename alone, goes without the attribute and says so, naming it and the
// list; an ordinary user's rewrites the list in place instead, keeps it and says nothing.
TEST_F(DoUpdateTest, AnAttributeThatNeedNotBeCarriedIsLeftOutOnlyByRootAndWithAWarning) {
    const std::string list = Write("Info.plist", testkit::SmallDriverList());
    if (!testkit::SetAttribute(list, cAttribute, "kept")) {
        GTEST_SKIP() << "the file system takes no extended attribute here";
    }
    yel::FileConfig config(Write("reader.cfg", testkit::ReaderConfig(list, "Example Reader")), false);
    std::vector<std::string> warnings;
    {
        testkit::FaultySystem seam;
        seam.Fail(testkit::NthCall(yel::ECall::WriteAttribute, 1), EPERM);
        seam.Answer(testkit::NthCall(yel::ECall::AttributeIntent, 1), 0);
        DoUpdate(
            config, [&warnings](const std::string& warning) { warnings.push_back(warning); },
            [](const std::string&) {}, testkit::TestUpdateSettings(PathOf("locks")));
        EXPECT_TRUE(seam.Fired());
    }
    EXPECT_EQ(testkit::ReadFile(list), testkit::SmallDriverListWith("0x2B7D", "0x0101", "Example Reader"));
    std::vector<std::string> aboutAttributes;
    for (const std::string& warning : warnings) {
        if (warning.find("extended attribute") != std::string::npos) {
            aboutAttributes.push_back(warning);
        }
    }
    if (geteuid() == 0) {
        EXPECT_EQ(aboutAttributes,
                  std::vector<std::string>{list + ": the extended attribute " + cAttribute +
                                           " was not kept; the system refused it to the new "
                                           "file and says that a saved file need not carry it"});
        EXPECT_EQ(testkit::AttributeOf(list, cAttribute), "");
    } else {
        EXPECT_TRUE(aboutAttributes.empty());
        EXPECT_EQ(testkit::AttributeOf(list, cAttribute), "kept");
    }
}

// Cut short after its size was taken for the comparison, at the comparison's read (the last
// read before the rename, as a first run counts it), the list has changed: the update says so
// and leaves it as the other program did.
TEST_F(DoUpdateTest, AListCutShortWhileItIsComparedHasChanged) {
    const std::string list = Write("Info.plist", testkit::SmallDriverList());
    const std::string configPath = Write("reader.cfg", testkit::ReaderConfig(list, "Example Reader"));
    const auto update = [&] {
        yel::FileConfig config(configPath, false);
        DoUpdate(
            config, [](const std::string&) {}, [](const std::string&) {},
            testkit::TestUpdateSettings(PathOf("locks")));
    };
    long reads = 0;
    {
        testkit::FaultySystem seam;
        seam.Run(testkit::NthCall(yel::ECall::Rename, 1), [&] { reads = seam.Calls(yel::ECall::Read); });
        update();
        ASSERT_TRUE(seam.Fired()) << "the update made no rename";
    }
    Write("Info.plist", testkit::SmallDriverList());
    testkit::FaultySystem seam;
    seam.Run(testkit::NthCall(yel::ECall::Read, reads),
             [&list] { ASSERT_EQ(::truncate(list.c_str(), 0), 0); });
    try {
        update();
        ADD_FAILURE() << "the update went through";
    } catch (const yel::Exception& refusal) {
        EXPECT_STREQ(refusal.what(), "The list changed while it was being updated; nothing was written");
    }
    EXPECT_TRUE(seam.Fired());
    EXPECT_EQ(testkit::ReadFile(list), "");
}

}  // namespace
}  // namespace harlowmere
