#include "yel/FileReplace.h"

#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace yel {
namespace {

class FileReplaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/yel-replace-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
    }
    void TearDown() override {
        for (const std::string& name : Entries(directory)) {
            const std::string path = directory + "/" + name;
            struct stat status;
            if (lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
                for (const std::string& inner : Entries(path)) {
                    unlink((path + "/" + inner).c_str());
                }
                rmdir(path.c_str());
            } else {
                unlink(path.c_str());
            }
        }
        rmdir(directory.c_str());
    }

    static std::set<std::string> Entries(const std::string& path) {
        std::set<std::string> names;
        if (DIR* dir = opendir(path.c_str())) {
            while (const dirent* entry = readdir(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") {
                    names.insert(name);
                }
            }
            closedir(dir);
        }
        return names;
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Make(const std::string& name, const std::string& content) {
        const std::string path = directory + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    static EReplaceResult Replace(const std::string& path, const std::string& content) {
        return ReplaceFileContent(path, content.data(), content.size());
    }

    std::string directory;
};

TEST_F(FileReplaceTest, ReplacesWholeContentAndLeavesNothingBeside) {
    const std::string path = Make("f", "a much longer old content\n");
    ASSERT_EQ(Replace(path, "new\n"), EReplaceResult::Replaced);
    EXPECT_EQ(Read(path), "new\n");
    ASSERT_EQ(Replace(path, ""), EReplaceResult::Replaced);
    EXPECT_EQ(Read(path), "");
    EXPECT_EQ(Entries(directory), std::set<std::string>{"f"});
}

// The content is handed over in slices of about a megabyte: a content of several slices
// and a bit must arrive whole and in order.
TEST_F(FileReplaceTest, ContentAcrossSliceEndsArrivesWholeAndInOrder) {
    std::string whole;
    for (int block = 0; whole.size() < (std::size_t(5) << 20) / 2; ++block) {
        whole += std::to_string(block) + "\n";
    }
    const std::string path = Make("f", "old");
    ASSERT_EQ(Replace(path, whole), EReplaceResult::Replaced);
    EXPECT_TRUE(Read(path) == whole) << "the file holds " << Read(path).size() << " of " << whole.size()
                                     << " bytes";
}

TEST_F(FileReplaceTest, CreatesMissingFile) {
    const std::string path = directory + "/new";
    ASSERT_EQ(Replace(path, "x"), EReplaceResult::Replaced);
    EXPECT_EQ(Read(path), "x");
}

TEST_F(FileReplaceTest, UpdateKeepsPermissionBits) {
    for (const mode_t mode : {mode_t(0640), mode_t(0604), mode_t(0751)}) {
        const std::string path = Make("f", "old");
        ASSERT_EQ(chmod(path.c_str(), mode), 0);
        ASSERT_EQ(Replace(path, "new"), EReplaceResult::Replaced);
        struct stat status;
        ASSERT_EQ(stat(path.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, mode) << std::oct << mode;
    }
}

TEST_F(FileReplaceTest, UpdateKeepsOwnerAndGroup) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "only a privileged process can make a file owned by someone else";
    }
    const std::string path = Make("f", "old");
    ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
    ASSERT_EQ(Replace(path, "new"), EReplaceResult::Replaced);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 8765u);
}

TEST_F(FileReplaceTest, UpdateKeepsSymlinkTarget) {
    ASSERT_EQ(mkdir((directory + "/real").c_str(), 0755), 0);
    const std::string target = Make("real/file", "old");
    // A relative link, through a second link, into another directory.
    ASSERT_EQ(symlink("real/file", (directory + "/first").c_str()), 0);
    ASSERT_EQ(symlink("first", (directory + "/second").c_str()), 0);

    ASSERT_EQ(Replace(directory + "/second", "new"), EReplaceResult::Replaced);
    EXPECT_EQ(Read(target), "new");
    struct stat status;
    ASSERT_EQ(lstat((directory + "/second").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(lstat((directory + "/first").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(Entries(directory + "/real"), std::set<std::string>{"file"});
}

TEST_F(FileReplaceTest, DanglingSymlinkGetsItsTargetCreated) {
    ASSERT_EQ(symlink("missing", (directory + "/link").c_str()), 0);
    ASSERT_EQ(Replace(directory + "/link", "x"), EReplaceResult::Replaced);
    EXPECT_EQ(Read(directory + "/missing"), "x");
    struct stat status;
    ASSERT_EQ(lstat((directory + "/link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST_F(FileReplaceTest, PathsThatCannotBeCreatedAreRefusedUntouched) {
    ASSERT_EQ(symlink("loop", (directory + "/loop").c_str()), 0);
    ASSERT_EQ(mkdir((directory + "/dir").c_str(), 0755), 0);
    const std::string paths[] = {"", directory + "/missing/file", directory + "/dir", directory + "/loop"};
    for (const std::string& path : paths) {
        EXPECT_EQ(Replace(path, "x"), EReplaceResult::CannotOpen) << path;
    }
    EXPECT_EQ(Entries(directory), (std::set<std::string>{"dir", "loop"}));
    EXPECT_TRUE(Entries(directory + "/dir").empty());
}

}  // namespace
}  // namespace yel
