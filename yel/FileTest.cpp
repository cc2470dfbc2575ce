/*
 * Pins down the results of the static helpers of yel::File, against real entries on a POSIX file
 * system and, for names and path pieces, against plain strings. Disk tests make their entries
 * through the fixture's Write and PathOf or through direct system calls, then call the helper and
 * compare. Those system calls are under ASSERT, so a failed one ends its test before the checks
 * that rest on it.
 */
#include "yel/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/support/TempDirTest.h"
#include "yel/Exception.h"

namespace {

using FileTest = testkit::TempDirTest;

TEST_F(FileTest, ExistenceTestsFollowLinksAndTellDirectoriesApart) {
    Write("file", "x");
    ASSERT_EQ(::mkdir(PathOf("dir").c_str(), 0755), 0);
    ASSERT_EQ(::symlink(PathOf("file").c_str(), PathOf("link").c_str()), 0);
    ASSERT_EQ(::symlink(PathOf("dir").c_str(), PathOf("dirlink").c_str()), 0);
    ASSERT_EQ(::symlink(PathOf("gone").c_str(), PathOf("dangling").c_str()), 0);
    // A FIFO is no regular file, yet its row expects isFile to be true: what counts is that the
    // path exists and is not a directory.
    ASSERT_EQ(::mkfifo(PathOf("fifo").c_str(), 0644), 0);

    // clang-format off
    const struct {
        std::string path;
        bool isFile;
        bool isDirectory;
    } cases[] = {
        {PathOf("file"), true, false},    {PathOf("link"), true, false},     {PathOf("fifo"), true, false},
        {PathOf("dir"), false, true},     {PathOf("dirlink"), false, true},  {PathOf("dangling"), false, false},
        {PathOf("missing"), false, false}, {"", false, false},
    };
    // clang-format on
    for (const auto& row : cases) {
        EXPECT_EQ(yel::File::IsFileExist(row.path.c_str()), row.isFile) << row.path;
        EXPECT_EQ(yel::File::IsDirectoryExist(row.path.c_str()), row.isDirectory) << row.path;
    }
}

TEST(File, NamesAndPathPieces) {
    EXPECT_TRUE(yel::File::IsHiddenFile(".profile", false));
    EXPECT_TRUE(yel::File::IsHiddenFile(".profile", true));
    EXPECT_FALSE(yel::File::IsHiddenFile("a.txt", true));
    EXPECT_FALSE(yel::File::IsHiddenFile("", false));
    EXPECT_TRUE(yel::File::IsPredefinedDirectoryName("."));
    EXPECT_TRUE(yel::File::IsPredefinedDirectoryName(".."));
    EXPECT_FALSE(yel::File::IsPredefinedDirectoryName("..."));

    // Both cut at the last slash, so /c.txt gives an empty string. They part where there is no
    // slash: c.txt gives the name itself or a dot.
    const struct {
        const char* path;
        const char* filePath;
        const char* pathFromFullname;
    } splits[] = {{"/a/b/c.txt", "/a/b", "/a/b"}, {"c.txt", "c.txt", "."}, {"/c.txt", "", ""}};
    for (const auto& row : splits) {
        EXPECT_EQ(yel::File::ExtractFilePath(row.path), row.filePath) << row.path;
        EXPECT_EQ(yel::File::ExtractPathFromFullname(row.path), row.pathFromFullname) << row.path;
    }

    // One slash is dropped when both sides have one and added when neither has: two plus two
    // slashes leave three. An empty directory adds none, so the name does not become an absolute
    // path.
    const struct {
        const char* directory;
        const char* name;
        const char* merged;
    } merges[] = {{"/a/", "/b", "/a/b"}, {"/a//", "//b", "/a///b"}, {"/a", "b", "/a/b"},
                  {"/a/", "b", "/a/b"},  {"/a", "/b", "/a/b"},      {"", "b", "b"},
                  {"/a/", "", "/a/"}};
    for (const auto& row : merges) {
        EXPECT_EQ(yel::File::MergeFilePath(row.directory, row.name), row.merged)
            << row.directory << " + " << row.name;
    }
}

TEST_F(FileTest, SizeAndDataOfWholeFiles) {
    const std::string empty = Write("empty", "");
    // The length is given because construction from a bare literal would stop at the zero byte.
    const std::string bytes = Write("bytes", std::string("a\0b\n", 4));

    EXPECT_EQ(yel::File::GetFileSize(empty.c_str()), 0);
    EXPECT_EQ(yel::File::GetFileSize(bytes.c_str()), 4);

    quan::BufferDynamic buffer;
    EXPECT_EQ(yel::File::GetFileData(bytes.c_str(), buffer), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data), buffer.size), std::string("a\0b\n", 4));
    // The buffer still holds the four bytes of the previous read, so this also checks that an
    // empty file brings it down to size 0 and a null pointer.
    EXPECT_EQ(yel::File::GetFileData(empty.c_str(), buffer), 0u);
    EXPECT_EQ(buffer.size, 0u);
    EXPECT_EQ(buffer.data, nullptr);
}

TEST_F(FileTest, MissingFileThrowsFileException) {
    const std::string missing = PathOf("missing");
    try {
        yel::File::GetFileSize(missing.c_str());
        ADD_FAILURE() << "GetFileSize of a missing file returned";
    } catch (const yel::FileException& failure) {
        EXPECT_STREQ(failure.what(), "Cannot open file");
    }
    quan::BufferDynamic buffer;
    try {
        yel::File::GetFileData(missing.c_str(), buffer);
        ADD_FAILURE() << "GetFileData of a missing file returned";
    } catch (const yel::FileException& failure) {
        EXPECT_EQ(failure.what(), "Error loading file \"" + missing + "\", code: 0x6e");
    }
}

TEST_F(FileTest, RenameAndErase) {
    const std::string from = Write("from", "new");
    const std::string to = PathOf("to");
    EXPECT_TRUE(yel::File::RenameFile(from.c_str(), to.c_str(), true));  // nothing to remove first
    // The first rename took this name away, so it is made again, now with five bytes against
    // three: the size below then proves that the target was replaced.
    Write("from", "newer");
    EXPECT_TRUE(yel::File::RenameFile(from.c_str(), to.c_str(), false));
    EXPECT_FALSE(yel::File::IsFileExist(from.c_str()));
    EXPECT_EQ(yel::File::GetFileSize(to.c_str()), 5);
    EXPECT_FALSE(yel::File::RenameFile(from.c_str(), to.c_str(), false));

    EXPECT_TRUE(yel::File::EraseFile(to.c_str()));
    EXPECT_FALSE(yel::File::EraseFile(to.c_str()));
    ASSERT_EQ(::mkdir(PathOf("dir").c_str(), 0755), 0);
    EXPECT_FALSE(yel::File::EraseFile(PathOf("dir").c_str()));
}

TEST_F(FileTest, ForceDirectoriesMakesMissingParentsWithItsMode) {
    // umask can be read only by setting it, and it is process-wide, so the old value is put back
    // at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const std::string deepest = PathOf("x/y/z");

    EXPECT_TRUE(yel::File::ForceDirectories(deepest.c_str()));
    for (const char* made : {"x", "x/y", "x/y/z"}) {
        struct stat status;
        ASSERT_EQ(::stat(PathOf(made).c_str(), &status), 0) << made;
        // 07777 strips the file type bits. With a mask of 022, 0707 becomes 0705.
        EXPECT_EQ(status.st_mode & 07777, 0707u & ~mask) << made;
    }
    EXPECT_TRUE(yel::File::ForceDirectories(deepest.c_str()));

    Write("plain", "");
    EXPECT_FALSE(yel::File::ForceDirectories(PathOf("plain/sub").c_str()));
    EXPECT_FALSE(yel::File::ForceDirectories(nullptr));
}

TEST_F(FileTest, FullPathResolvesLinksAndKeepsUnresolvablePaths) {
    Write("file", "");
    ASSERT_EQ(::symlink("file", PathOf("link").c_str()), 0);
    // The root may itself lie behind a link, so the expected path starts from its resolved form.
    // With a null buffer realpath allocates the result, which the caller must free.
    char* resolvedRoot = ::realpath(Root().c_str(), nullptr);
    ASSERT_NE(resolvedRoot, nullptr);
    const std::string root = resolvedRoot;
    std::free(resolvedRoot);

    EXPECT_EQ(yel::File::GetFullFilePath(PathOf("link")), root + "/file");
    EXPECT_EQ(yel::File::GetFullFilePath("no/such/entry"), "no/such/entry");
}

TEST_F(FileTest, FullPathLongerThanOneKilobyteIsNotCutOrOverrun) {
    std::string deep = Root();
    // Twelve levels of 101 characters add 1212 to the root. mkdir makes one level per call, so the
    // path grows stepwise.
    for (int level = 0; level < 12; ++level) {
        deep += "/" + std::string(100, 'd');
        ASSERT_EQ(::mkdir(deep.c_str(), 0755), 0);
    }
    char* expected = ::realpath(deep.c_str(), nullptr);
    ASSERT_NE(expected, nullptr);
    EXPECT_GT(std::string(expected).size(), 1024u);
    EXPECT_EQ(yel::File::GetFullFilePath(deep), expected);
    std::free(expected);
}

TEST_F(FileTest, GuardClosesItsStream) {
    const std::string path = Write("file", "x");
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    ASSERT_NE(stream, nullptr);
    // The number is taken while the stream is open, since the stream may not be touched after
    // closing; F_GETFD on a closed descriptor returns -1.
    const int descriptor = ::fileno(stream);
    { const yel::File::Guard closer(stream); }
    EXPECT_EQ(::fcntl(descriptor, F_GETFD), -1);
}

}  // namespace
