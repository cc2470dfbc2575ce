#include "yel/OpenedFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TempDirTest.h"
#include "yel/Exception.h"

namespace yel {

namespace {

namespace fs = std::filesystem;

class OpenedFileTest : public testkit::TempDirTest {
protected:
    void MakeDirectory(const std::string& name, mode_t mode = 0755) const {
        fs::create_directory(PathOf(name));
        ::chmod(PathOf(name).c_str(), mode);
    }
    void Link(const std::string& name, const std::string& target) const {
        fs::create_symlink(target, PathOf(name));
    }

    static std::string ReadAll(const OpenedFile& list) {
        quan::BufferDynamic bytes;
        EXPECT_EQ(list.Read(bytes), 0u);
        return std::string(reinterpret_cast<const char*>(bytes.data), static_cast<std::size_t>(bytes.size));
    }
};

// The message of the Exception that opening `path` throws, or "" when it opens.
std::string RefusalOf(const std::string& path, bool privileged) {
    try {
        OpenedFile::Open(path, privileged);
    } catch (const Exception& refusal) {
        return refusal.what();
    }
    return "";
}

TEST_F(OpenedFileTest, FollowsLinksToTheFileTheyName) {
    MakeDirectory("bundle");
    MakeDirectory("bundle/Contents");
    Write("bundle/Contents/Info.plist", "list");
    Link("relative", "bundle/Contents/Info.plist");
    Link("chain", "relative");
    Link("absolute", PathOf("bundle/Contents/Info.plist"));
    Link("contents", "bundle/./Contents");
    for (const char* path :
         {"relative", "chain", "absolute", "contents/Info.plist", "contents/../Contents/Info.plist"}) {
        const OpenedFile list = OpenedFile::Open(PathOf(path), false);
        EXPECT_EQ(list.Name(), "Info.plist") << path;
        EXPECT_TRUE(list.IsStillNamed()) << path;
        EXPECT_EQ(ReadAll(list), "list") << path;
    }
}

TEST_F(OpenedFileTest, RefusesWhatIsNoRegularFileWithoutWaiting) {
    ASSERT_EQ(::mkfifo(PathOf("pipe").c_str(), 0644), 0);
    Link("to-pipe", "pipe");
    MakeDirectory("folder");
    for (const char* path : {"pipe", "to-pipe", "folder/", "folder/."}) {
        EXPECT_EQ(RefusalOf(PathOf(path), false), "Not a regular file: " + PathOf(path)) << path;
    }
}

TEST_F(OpenedFileTest, UnreachableFileCannotBeOpened) {
    Link("loop", "loop");
    Write("file", "x");
    for (const char* path : {"loop", "missing", "file/Info.plist"}) {
        try {
            OpenedFile::Open(PathOf(path), false);
            ADD_FAILURE() << path << " was opened";
        } catch (const quan::Exception& failure) {
            EXPECT_EQ(failure.code, quan::ERROR_FILE_OPEN) << path;
        }
    }
}

TEST_F(OpenedFileTest, NoticesAReplacedNameAndChangedBytes) {
    Write("Info.plist", "old list");
    const OpenedFile list = OpenedFile::Open(PathOf("Info.plist"), false);
    EXPECT_TRUE(list.Holds("old list"));
    EXPECT_FALSE(list.Holds("old lis"));

    // Another program edits the file in place, then cuts it short.
    std::fstream(PathOf("Info.plist"), std::ios::in | std::ios::out | std::ios::binary) << "new";
    EXPECT_FALSE(list.Holds("old list"));
    ASSERT_EQ(::truncate(PathOf("Info.plist").c_str(), 3), 0);
    EXPECT_FALSE(list.Holds("old list"));
    EXPECT_TRUE(list.IsStillNamed());

    Write("other", "old list");
    ASSERT_EQ(std::rename(PathOf("other").c_str(), PathOf("Info.plist").c_str()), 0);
    EXPECT_FALSE(list.IsStillNamed());
}

TEST_F(OpenedFileTest, FileCutShortAfterItWasOpenedIsAReadFailure) {
    Write("Info.plist", "a list of some length");
    const OpenedFile list = OpenedFile::Open(PathOf("Info.plist"), false);
    ASSERT_EQ(::truncate(PathOf("Info.plist").c_str(), 6), 0);
    quan::BufferDynamic bytes;
    EXPECT_EQ(list.Read(bytes), quan::ERROR_READ);
}

TEST_F(OpenedFileTest, ReadsAnEmptyFile) {
    Write("Info.plist", "");
    EXPECT_EQ(ReadAll(OpenedFile::Open(PathOf("Info.plist"), false)), "");
}

// The rules for root: what another user could change on the way to the list.
class ListFileAsRootTest : public OpenedFileTest {
protected:
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "the rules apply to root's runs";
        other_ = 42000;
        while (::getpwuid(other_) != nullptr) ++other_;
        ASSERT_EQ(::chmod(Root().c_str(), 0755), 0);
    }
    void GiveAway(const std::string& name) const { ASSERT_EQ(::lchown(PathOf(name).c_str(), other_, 0), 0); }
    std::string Other() const { return std::to_string(other_); }

    uid_t other_ = 0;
};

TEST_F(ListFileAsRootTest, RefusesUnsafeDirectoriesAndLinks) {
    MakeDirectory("shared", 0777);
    Write("shared/Info.plist", "list");
    MakeDirectory("theirs");
    Write("theirs/Info.plist", "list");
    GiveAway("theirs");
    MakeDirectory("tmp", 01777);
    Write("tmp/Info.plist", "list");
    GiveAway("tmp/Info.plist");
    MakeDirectory("safe");
    Write("safe/Info.plist", "list");
    Link("their-link", "safe/Info.plist");
    GiveAway("their-link");
    Link("shared/link", "../safe/Info.plist");

    const struct {
        const char* path;
        std::string reason;
    } cases[] = {
        {"shared/Info.plist", PathOf("shared") + " is writable by every user"},
        {"theirs/Info.plist", PathOf("theirs") + " is owned by user " + Other()},
        {"tmp/Info.plist",
         PathOf("tmp/Info.plist") + " is owned by user " + Other() + " in a directory that others can write"},
        {"their-link", PathOf("their-link") + " is owned by user " + Other() + " (a symbolic link)"},
        {"shared/link", PathOf("shared") + " is writable by every user"},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(RefusalOf(PathOf(row.path), true), "Unsafe location: " + row.reason) << row.path;
        EXPECT_EQ(RefusalOf(PathOf(row.path), false), "") << row.path;
    }
}

TEST_F(ListFileAsRootTest, TakesSafeLocations) {
    MakeDirectory("tmp", 01777);
    Write("tmp/Info.plist", "list");
    MakeDirectory("drivers");
    Write("drivers/Info.plist", "list");
    GiveAway("drivers/Info.plist");
    for (const char* path : {"tmp/Info.plist", "drivers/Info.plist"}) {
        const OpenedFile list = OpenedFile::Open(PathOf(path), true);
        EXPECT_TRUE(list.Warnings().empty()) << path;
        EXPECT_EQ(ReadAll(list), "list") << path;
    }
}

TEST_F(ListFileAsRootTest, WarnsOnceOfAnUnsafeDirectoryHigherUp) {
    MakeDirectory("open", 0777);
    MakeDirectory("open/drivers");
    Write("open/drivers/Info.plist", "list");
    const OpenedFile list = OpenedFile::Open(PathOf("open/drivers/../drivers/Info.plist"), true);
    EXPECT_EQ(list.Warnings(), std::vector<std::string>{"Unsafe location above the list: " + PathOf("open") +
                                                        " is writable by every user"});
}

}  // namespace

}  // namespace yel
