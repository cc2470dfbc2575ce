#include "yel/file/OpenedFile.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/ExtendedAttributes.h"
#include "tests/support/FaultySystem.h"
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

// The message of the Exception that opening `path` throws, or "" when it opens; its cause
// goes to `reason`.
std::string RefusalOf(const std::string& path, bool privileged, std::string* reason = nullptr) {
    try {
        OpenedFile::Open(path, privileged);
    } catch (const Exception& refusal) {
        if (reason != nullptr) *reason = ReasonOf(refusal);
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
    Link("to-root", "/");
    const struct {
        const char* path;
        const char* kind;
    } cases[] = {
        {"pipe", "a named pipe"},    {"to-pipe", "a named pipe"}, {"folder/", "a directory"},
        {"folder/.", "a directory"}, {"to-root", "a directory"},
    };
    for (const auto& row : cases) {
        std::string reason;
        EXPECT_EQ(RefusalOf(PathOf(row.path), false, &reason), "Not a regular file: " + PathOf(row.path))
            << row.path;
        EXPECT_EQ(reason, PathOf(row.path) + " is " + row.kind) << row.path;
    }
}

// The cause names the component that failed when it is not the file itself.
TEST_F(OpenedFileTest, UnreachableFileCannotBeOpenedAndSaysWhere) {
    Link("loop", "loop");
    Write("file", "x");
    MakeDirectory("closed", 0);
    const struct {
        const char* path;
        std::string reason;
    } cases[] = {
        {"loop", PathOf("loop") + ": Too many levels of symbolic links"},
        {"missing", "No such file or directory"},
        {"file/Info.plist", PathOf("file") + ": Not a directory"},
        // Root enters a directory closed to everyone, and finds nothing there.
        {"closed/Info.plist",
         ::geteuid() == 0 ? "No such file or directory" : PathOf("closed") + ": Permission denied"},
    };
    for (const auto& row : cases) {
        try {
            OpenedFile::Open(PathOf(row.path), false);
            ADD_FAILURE() << row.path << " was opened";
        } catch (const quan::Exception& failure) {
            EXPECT_EQ(failure.code, quan::ERROR_FILE_OPEN) << row.path;
            EXPECT_EQ(ReasonOf(failure), "cannot open " + PathOf(row.path) + ": " + row.reason) << row.path;
        }
        OpenOptions unopened;
        unopened.allowUnopened = true;
        EXPECT_EQ(OpenedFile::Open(PathOf(row.path), unopened).OpenFailure(),
                  PathOf(row.path) + ": " + row.reason)
            << row.path;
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

// Another program may cut the list short after its size was taken for the comparison: the
// comparison meets the new end early and ends as a difference, also where every byte before
// the cut is as it was.
TEST_F(OpenedFileTest, FileCutShortUnderTheComparisonIsChanged) {
    const std::string content(3 * 65536 + 100, 'x');
    for (const std::size_t cut : {std::size_t{0}, std::size_t{65536}, content.size() - 1}) {
        Write("Info.plist", content);
        const OpenedFile list = OpenedFile::Open(PathOf("Info.plist"), false);
        testkit::FaultySystem seam;
        seam.Run(testkit::NthCall(ECall::Read, 1),
                 [&] { ASSERT_EQ(::truncate(PathOf("Info.plist").c_str(), static_cast<off_t>(cut)), 0); });
        EXPECT_FALSE(list.Holds(content)) << "cut to " << cut;
        EXPECT_TRUE(seam.Fired()) << "cut to " << cut;
    }
}

TEST_F(OpenedFileTest, FileCutShortAfterItWasOpenedIsAReadFailure) {
    Write("Info.plist", "a list of some length");
    const OpenedFile list = OpenedFile::Open(PathOf("Info.plist"), false);
    ASSERT_EQ(::truncate(PathOf("Info.plist").c_str(), 6), 0);
    quan::BufferDynamic bytes;
    FileFailure failure;
    EXPECT_EQ(list.Read(bytes, &failure), quan::ERROR_READ);
    EXPECT_EQ(DescribeFileFailure(failure, "Info.plist"), "Info.plist ended before all of it was read");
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
        std::string rule;
        EXPECT_EQ(RefusalOf(PathOf(row.path), true, &rule), "Unsafe location: " + row.reason) << row.path;
        EXPECT_EQ(rule,
                  "root updates " + PathOf(row.path) +
                      " only through directories that no other user can change and links that root owns")
            << row.path;
        EXPECT_EQ(RefusalOf(PathOf(row.path), false), "") << row.path;
    }
}

// With an access control list, a group-writable mode is its mask: the entry that grants the
// write is named, not the owning group, which may have no such right.
TEST_F(ListFileAsRootTest, AccessListEntryThatGrantsWriteIsNamed) {
#if !defined(__linux__)
    GTEST_SKIP() << "a directory's mode shows its access control list only on Linux";
#else
    MakeDirectory("drivers");
    Write("drivers/Info.plist", "list");
    if (!testkit::SetAttribute(PathOf("drivers"), "system.posix_acl_access",
                               testkit::PosixAccessList(other_, 6))) {
        GTEST_SKIP() << "the file system takes no ACL here: " << std::strerror(errno);
    }
    EXPECT_EQ(RefusalOf(PathOf("drivers/Info.plist"), true), "Unsafe location: " + PathOf("drivers") +
                                                                 " is writable by user " + Other() +
                                                                 " through its access control list");
#endif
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
