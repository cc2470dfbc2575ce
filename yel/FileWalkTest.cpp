/*
 * Checks the directory walk of File on small trees built on disk: which entries are reported, in
 * what order, and how the walk ends on a loop, a false return or an exception. The fixture builds
 * the trees, and records come back through the vector form or through callbacks that reach their
 * state by the context pointer. The system chooses the order of entries within a directory, so
 * tests compare sets or take the order from an earlier walk of the same unchanged tree.
 */
#include "yel/File.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/TempDirTest.h"
#include "yel/Exception.h"

namespace yel {
namespace {

namespace fs = std::filesystem;
typedef std::vector<File::FileInfo> Records;

class FileWalkTest : public testkit::TempDirTest {
protected:
    void MakeFile(const std::string& relative) const { Write(relative, "x"); }
    void MakeDirectory(const std::string& relative) const { fs::create_directory(PathOf(relative)); }

    // The tree most tests walk: a hidden entry at two levels, a link to a directory and a
    // link that leads back up to the root.
    void MakeTree() const {
        MakeFile(".top-hidden");
        MakeFile("file");
        MakeDirectory("sub");
        MakeFile("sub/.inner-hidden");
        MakeFile("sub/inner");
        MakeDirectory("sub/deeper");
        MakeFile("sub/deeper/leaf");
        // The target is resolved from sub, where the link lies, so the two dots mean the root; the
        // next link is resolved from the root.
        fs::create_directory_symlink("..", PathOf("sub/up"));
        fs::create_directory_symlink("sub/deeper", PathOf("link"));
    }

    // The full paths relative to the root, as a set.
    std::set<std::string> Relative(const Records& records) const {
        // A set drops the order, which the system chooses, but also duplicates, so a test that
        // cares about repeats must check the record count as well.
        std::set<std::string> paths;
        for (const File::FileInfo& record : records) {
            paths.insert(record.fullPath.substr(Root().size() + 1));
        }
        return paths;
    }
};

// Every directory is followed at once by all of its own entries, and by nothing else
// in between: the walk is pre-order and depth first.
void ExpectPreOrder(const Records& records) {
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (!records[i].isDirectory) {
            continue;
        }
        // The closing slash keeps a sibling such as sub2 from passing as an entry of sub.
        const std::string prefix = records[i].fullPath + "/";
        std::size_t end = i + 1;
        while (end < records.size() && records[end].fullPath.compare(0, prefix.size(), prefix) == 0) {
            ++end;
        }
        // The directory's own block stops at end, so a later match means a split: with sub,
        // sub/inner, file, sub/deeper, end is 2 and index 3 fails.
        for (std::size_t j = end; j < records.size(); ++j) {
            EXPECT_NE(records[j].fullPath.compare(0, prefix.size(), prefix), 0)
                << records[j].fullPath << " is apart from its directory " << records[i].fullPath;
        }
    }
}

TEST_F(FileWalkTest, FlatWalkReportsFirstLevelWithHiddenEntriesOnRequest) {
    MakeTree();
    Records records;
    EXPECT_EQ(File::FindAllFilesInDirectory(Root().c_str(), records, false, false), 0);
    EXPECT_EQ(Relative(records), (std::set<std::string>{".top-hidden", "file", "sub", "link"}));
    for (const File::FileInfo& record : records) {
        EXPECT_EQ(record.fullPath, Root() + "/" + record.name);
        // The link counts as a directory because the flag describes what the link leads to.
        EXPECT_EQ(record.isDirectory, record.name == "sub" || record.name == "link") << record.name;
    }

    records.clear();
    File::FindAllFilesInDirectory(Root().c_str(), records, false, true);
    EXPECT_EQ(Relative(records), (std::set<std::string>{"file", "sub", "link"}));
}

TEST_F(FileWalkTest, RecursiveWalkFollowsLinksSkipsHiddenBelowTopAndDoesNotReenterALoop) {
    MakeTree();
    Records records;
    // The false for skipHidden governs the first level alone: WalkDirectory calls itself with
    // true, so .top-hidden is reported and sub/.inner-hidden is not. The directory deeper is
    // walked twice, through sub and through link, because its identity leaves ancestors once its
    // walk is done.
    EXPECT_EQ(File::FindAllFilesInDirectory(Root().c_str(), records, true, false), 0);
    // clang-format off
    const std::set<std::string> expected = {
        ".top-hidden", "file", "sub", "sub/inner", "sub/deeper", "sub/deeper/leaf",
        "sub/up",  // reported, but the root is being walked already
        "link", "link/leaf",
    };
    // clang-format on
    EXPECT_EQ(Relative(records), expected);
    EXPECT_EQ(records.size(), expected.size());
    ExpectPreOrder(records);
}

TEST_F(FileWalkTest, LinkToItsOwnDirectoryEndsTheWalkNormally) {
    MakeDirectory("a");
    fs::create_directory_symlink(".", PathOf("a/self"));
    Records records;
    // The identity of a is in ancestors before its entries are read, so self is reported once and
    // then not entered.
    EXPECT_EQ(File::FindAllFilesInDirectory(PathOf("a").c_str(), records, true, true), 0);
    EXPECT_EQ(Relative(records), (std::set<std::string>{"a/self"}));
}

TEST_F(FileWalkTest, VectorFormAppendsBehindWhatTheVectorHeld) {
    MakeFile("one");
    MakeFile("two");
    Records records;
    File::FindAllFilesInDirectory(Root().c_str(), records, false, false);
    File::FindAllFilesInDirectory(Root().c_str(), records, false, false);
    ASSERT_EQ(records.size(), 4U);
    EXPECT_EQ(records[0].fullPath, records[2].fullPath);
    EXPECT_EQ(records[1].fullPath, records[3].fullPath);
}

TEST_F(FileWalkTest, EmptyDirectoryCallsNoCallback) {
    Records records = {{"before", "before", false}};
    EXPECT_EQ(File::FindAllFilesInDirectory(Root().c_str(), records, true, false), 0);
    EXPECT_EQ(records.size(), 1U);
}

struct Visits {
    std::vector<std::string> paths;
    std::string stopAt;
};

// The path is stored before the comparison, so the entry that stops the walk is the last one in
// paths.
bool RecordUntilStop(const File::FileInfo& record, void* context) {
    Visits* visits = static_cast<Visits*>(context);
    visits->paths.push_back(record.fullPath);
    return record.fullPath != visits->stopAt;
}

std::vector<std::string> FullPaths(const Records& records) {
    std::vector<std::string> paths;
    for (const File::FileInfo& record : records) {
        paths.push_back(record.fullPath);
    }
    return paths;
}

TEST_F(FileWalkTest, CallbackReturningFalseEndsTheWholeWalk) {
    // Two subdirectories, so that whichever the system lists first, its walk is followed
    // by more entries of the enclosing directory.
    MakeDirectory("d1");
    MakeFile("d1/x");
    MakeDirectory("d2");
    MakeFile("d2/y");
    MakeFile("f");
    Records all;
    File::FindAllFilesInDirectory(Root().c_str(), all, true, false);
    ASSERT_EQ(all.size(), 5U);
    std::size_t firstDirectory = 0;
    while (!all[firstDirectory].isDirectory) {
        ++firstDirectory;
    }
    const std::vector<std::string> order = FullPaths(all);

    Visits insideSubdirectory;
    // Pre-order puts the single file of the first directory right behind it. If the order is f,
    // d1, d1/x, d2, d2/y, firstDirectory is 1, the stop is at d1/x and three paths are expected:
    // the false must pass up through both levels of WalkDirectory.
    insideSubdirectory.stopAt = order[firstDirectory + 1];
    EXPECT_EQ(
        File::FindAllFilesInDirectory(Root().c_str(), RecordUntilStop, &insideSubdirectory, true, false), 0);
    EXPECT_EQ(insideSubdirectory.paths,
              std::vector<std::string>(order.begin(), order.begin() + firstDirectory + 2));

    Visits atFirstEntry;
    atFirstEntry.stopAt = order[0];
    File::FindAllFilesInDirectory(Root().c_str(), RecordUntilStop, &atFirstEntry, true, false);
    EXPECT_EQ(atFirstEntry.paths, std::vector<std::string>(1, order[0]));
}

TEST_F(FileWalkTest, UnopenablePathThrowsBeforeAnyCallback) {
    MakeFile("plain");
    for (const std::string& path : {PathOf("missing"), PathOf("plain")}) {
        Records records;
        try {
            File::FindAllFilesInDirectory(path.c_str(), records, true, false);
            ADD_FAILURE() << "no exception for " << path;
        } catch (const FileException& error) {
            EXPECT_STREQ(error.what(), "Error opening directory");
        }
        EXPECT_TRUE(records.empty());
    }
}

// Removes every directory it is shown, so that its walk cannot open it.
bool RemoveDirectories(const File::FileInfo& record, void* context) {
    // The record's isDirectory was set before the callback ran, so WalkDirectory still tries to
    // enter the removed directory, and its opendir fails.
    static_cast<Records*>(context)->push_back(record);
    if (record.isDirectory) {
        fs::remove_all(record.fullPath);
    }
    return true;
}

// The lowest free descriptor: it moves when a walk leaves a directory open.
int LowestFreeDescriptor() {
    // dup returns the lowest unused number, and closing it at once leaves the descriptor table as
    // it was.
    const int probe = dup(0);
    close(probe);
    return probe;
}

TEST_F(FileWalkTest, SubdirectoryThatCannotBeOpenedThrowsKeepsRecordsAndClosesDirectories) {
    MakeDirectory("a");
    MakeDirectory("a/b");
    const int freeBefore = LowestFreeDescriptor();
    Records records;
    EXPECT_THROW(File::FindAllFilesInDirectory(Root().c_str(), RemoveDirectories, &records, true, false),
                 FileException);
    // Removing a takes a/b with it, so one record was passed before the throw; it stays because
    // the vector belongs to the test.
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].name, "a");
    EXPECT_EQ(LowestFreeDescriptor(), freeBefore);
}

bool ThrowInside(const File::FileInfo& record, void*) {
    if (record.name == "deep") {
        throw std::runtime_error("stop");
    }
    return true;
}

TEST_F(FileWalkTest, ThrowingCallbackLeavesNoDirectoryOpen) {
    MakeDirectory("a");
    MakeDirectory("a/b");
    MakeFile("a/b/deep");
    // The throw comes while the root, a and a/b are open, so equal probes show that unwinding
    // closed the three directories.
    const int freeBefore = LowestFreeDescriptor();
    EXPECT_THROW(File::FindAllFilesInDirectory(Root().c_str(), ThrowInside, nullptr, true, false),
                 std::runtime_error);
    EXPECT_EQ(LowestFreeDescriptor(), freeBefore);
}

}  // namespace
}  // namespace yel
