#include "yel/file/FileReplace.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ExtendedAttributes.h"
#include "tests/support/Process.h"
#include "tests/support/TempDirTest.h"
#include "yel/file/TemporaryFile.h"

namespace yel {
namespace {

class FileReplaceTest : public testkit::TempDirTest {
protected:
    static std::set<std::string> Entries(const std::string& path) {
        const std::vector<std::string> names = testkit::ListNames(path);
        return {names.begin(), names.end()};
    }
    static EReplaceResult Replace(const std::string& path, const std::string& content) {
        return ReplaceFileContent(path, content.data(), content.size(), geteuid());
    }
    /// The replacement of an existing entry of the directory, as the update calls it.
    EReplaceResult ReplaceAt(const std::string& name, const std::string& content,
                             const ReplaceOptions& options = {}) const {
        return ReplaceAt(name, ContentPieces{content}, options);
    }
    EReplaceResult ReplaceAt(const std::string& name, const ContentPieces& content,
                             const ReplaceOptions& options = {}) const {
        const std::string old = testkit::ReadFile(Root() + "/" + name);
        const int folder = open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int original = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const EReplaceResult result = ReplaceFileContentAt(folder, name, original, old, content, options);
        close(original);
        close(folder);
        return result;
    }
    static struct stat StatusOf(const std::string& path) {
        struct stat status = {};
        EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
        return status;
    }
    /// The names that temporary files have, the directory's other entries left out.
    std::set<std::string> TemporaryNames() const {
        std::set<std::string> names;
        for (const std::string& name : Entries(Root())) {
            if (name.compare(0, 4, ".hm-") == 0) {
                names.insert(name);
            }
        }
        return names;
    }
};

/// The id of a process that is gone.
pid_t GonePid() {
    const pid_t child = testkit::StartChild([] { return 0; });
    testkit::WaitFor(child);
    return child;
}

/// Runs `work` in a child process that has given up root for `user`, with `groups` as its
/// supplementary groups, and gives what it returned (-1 when the child could not drop).
int RunAs(const testkit::DroppedUser& user, const std::vector<gid_t>& groups,
          const std::function<EReplaceResult()>& work) {
    testkit::DroppedUser member = user;
    member.groups = groups;
    testkit::RunOptions options;
    options.user = &member;
    const int status = testkit::RunInChild([&work] { return static_cast<int>(work()); }, options);
    return status < 0 || status == testkit::cSetupFailed ? -1 : status;
}

TEST_F(FileReplaceTest, ReplacesWholeContentAndLeavesNothingBeside) {
    const std::string path = Write("f", "a much longer old content\n");
    ASSERT_EQ(Replace(path, "new\n"), EReplaceResult::Replaced);
    EXPECT_EQ(testkit::ReadFile(path), "new\n");
    ASSERT_EQ(Replace(path, ""), EReplaceResult::Replaced);
    EXPECT_EQ(testkit::ReadFile(path), "");
    EXPECT_EQ(Entries(Root()), std::set<std::string>{"f"});
}

// The content is handed over in slices of about a megabyte: a content of several slices
// and a bit must arrive whole and in order.
TEST_F(FileReplaceTest, ContentAcrossSliceEndsArrivesWholeAndInOrder) {
    std::string whole;
    for (int block = 0; whole.size() < (std::size_t(5) << 20) / 2; ++block) {
        whole += std::to_string(block) + "\n";
    }
    const std::string path = Write("f", "old");
    ASSERT_EQ(Replace(path, whole), EReplaceResult::Replaced);
    EXPECT_TRUE(testkit::ReadFile(path) == whole)
        << "the file holds " << testkit::ReadFile(path).size() << " of " << whole.size() << " bytes";
}

// Pieces are written as they are, on both ways of replacing: more of them than one call
// takes, empty ones, and one that spans several slices.
TEST_F(FileReplaceTest, PiecesArriveJoinedInOrder) {
    const std::string large((std::size_t(5) << 20) / 2, 'x');
    std::vector<std::string> numbers;
    numbers.reserve(3000);
    for (int piece = 0; piece < 3000; ++piece) {
        numbers.push_back(piece % 7 == 0 ? std::string() : std::to_string(piece) + "\n");
    }
    ContentPieces content(numbers.begin(), numbers.end());
    content.insert(content.begin() + 1500, large);
    std::string whole;
    for (const std::string_view piece : content) {
        whole.append(piece.data(), piece.size());
    }
    const std::string path = Write("f", "old");
    ASSERT_EQ(ReplaceAt("f", content), EReplaceResult::Replaced);
    EXPECT_TRUE(testkit::ReadFile(path) == whole) << "by rename";

    const std::string second = Root() + "/second";
    ASSERT_EQ(link(path.c_str(), second.c_str()), 0);
    content.erase(content.begin(), content.begin() + 100);
    whole.clear();
    for (const std::string_view piece : content) {
        whole.append(piece.data(), piece.size());
    }
    ASSERT_EQ(ReplaceAt("f", content), EReplaceResult::Replaced);
    EXPECT_TRUE(testkit::ReadFile(second) == whole) << "in place";
}

TEST_F(FileReplaceTest, CreatesMissingFile) {
    const std::string path = Root() + "/new";
    ASSERT_EQ(Replace(path, "x"), EReplaceResult::Replaced);
    EXPECT_EQ(testkit::ReadFile(path), "x");
}

TEST_F(FileReplaceTest, UpdateKeepsPermissionBits) {
    for (const mode_t mode : {mode_t(0640), mode_t(0604), mode_t(0751)}) {
        const std::string path = Write("f", "old");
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
    const std::string path = Write("f", "old");
    ASSERT_EQ(chown(path.c_str(), 4321, 8765), 0);
    ASSERT_EQ(Replace(path, "new"), EReplaceResult::Replaced);
    struct stat status;
    ASSERT_EQ(stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 4321u);
    EXPECT_EQ(status.st_gid, 8765u);
}

TEST_F(FileReplaceTest, UpdateKeepsSymlinkTarget) {
    ASSERT_EQ(mkdir((Root() + "/real").c_str(), 0755), 0);
    const std::string target = Write("real/file", "old");
    // A relative link, through a second link, into another directory.
    ASSERT_EQ(symlink("real/file", (Root() + "/first").c_str()), 0);
    ASSERT_EQ(symlink("first", (Root() + "/second").c_str()), 0);

    ASSERT_EQ(Replace(Root() + "/second", "new"), EReplaceResult::Replaced);
    EXPECT_EQ(testkit::ReadFile(target), "new");
    struct stat status;
    ASSERT_EQ(lstat((Root() + "/second").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(lstat((Root() + "/first").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(Entries(Root() + "/real"), std::set<std::string>{"file"});
}

TEST_F(FileReplaceTest, DanglingSymlinkGetsItsTargetCreated) {
    ASSERT_EQ(symlink("missing", (Root() + "/link").c_str()), 0);
    ASSERT_EQ(Replace(Root() + "/link", "x"), EReplaceResult::Replaced);
    EXPECT_EQ(testkit::ReadFile(Root() + "/missing"), "x");
    struct stat status;
    ASSERT_EQ(lstat((Root() + "/link").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
}

TEST_F(FileReplaceTest, PathsThatCannotBeCreatedAreRefusedUntouched) {
    ASSERT_EQ(symlink("loop", (Root() + "/loop").c_str()), 0);
    ASSERT_EQ(mkdir((Root() + "/dir").c_str(), 0755), 0);
    const std::string paths[] = {"", Root() + "/missing/file", Root() + "/dir", Root() + "/loop"};
    for (const std::string& path : paths) {
        EXPECT_EQ(Replace(path, "x"), EReplaceResult::CannotOpen) << path;
    }
    EXPECT_EQ(Entries(Root()), (std::set<std::string>{"dir", "loop"}));
    EXPECT_TRUE(Entries(Root() + "/dir").empty());
}

TEST_F(FileReplaceTest, NewFileGetsTheModeThatTheUmaskLeaves) {
    // The case is the umask, so the test sets one and puts the old one back.
    const mode_t previous = umask(027);
    const EReplaceResult result = Replace(Root() + "/new", "x");
    umask(previous);
    ASSERT_EQ(result, EReplaceResult::Replaced);
    EXPECT_EQ(StatusOf(Root() + "/new").st_mode & 07777, mode_t(0640));
}

TEST_F(FileReplaceTest, NamesUpToTheSystemsLimitAreReplaced) {
    for (const std::size_t length : {std::size_t(250), std::size_t(NAME_MAX)}) {
        const std::string name(length, 'n');
        Write(name, "old");
        ASSERT_EQ(Replace(Root() + "/" + name, "new"), EReplaceResult::Replaced) << length;
        EXPECT_EQ(testkit::ReadFile(Root() + "/" + name), "new") << length;
        EXPECT_EQ(Entries(Root()), std::set<std::string>{name}) << length;
        unlink((Root() + "/" + name).c_str());
    }
}

// Names taken beforehand, by files or by links that point elsewhere, neither stop the
// replacement nor are followed, and a live process's files are no leftovers to remove.
TEST_F(FileReplaceTest, PreCreatedTemporaryNamesNeitherBlockNorAreFollowed) {
    const std::string path = Write("f", "old");
    Write("outside", "untouched");
    std::set<std::string> planted = {"f", "outside"};
    for (int index = 0; index < 100; ++index) {
        // The names an earlier scheme would try, and ones of this scheme for this process.
        const std::string counted = ".f.tmp-" + std::to_string(getpid()) + "-" + std::to_string(index);
        const std::string random = TemporaryFileName(getpid(), "f");
        ASSERT_EQ(symlink("outside", (Root() + "/" + counted).c_str()), 0);
        Write(random, "someone else's");
        planted.insert(counted);
        planted.insert(random);
    }
    ASSERT_EQ(Replace(path, "new"), EReplaceResult::Replaced);
    EXPECT_EQ(testkit::ReadFile(path), "new");
    EXPECT_EQ(testkit::ReadFile(Root() + "/outside"), "untouched");
    EXPECT_EQ(Entries(Root()), planted);
}

// A leftover goes only when it is certain: a regular file of this file's name, made by a
// process that is gone, owned by the file's owner or by the caller.
TEST_F(FileReplaceTest, StaleTemporaryFilesGoOnlyWhenCertainlyLeftByAKilledRun) {
    Write(TemporaryFileName(GonePid(), "f"), "left");
    // Files of live processes (the test itself, and the first process), a file of another
    // list, and entries of other kinds under a leftover's name.
    const std::string live = TemporaryFileName(getpid(), "f");
    const std::string first = TemporaryFileName(1, "f");
    const std::string otherList = TemporaryFileName(GonePid(), "g");
    const std::string link = TemporaryFileName(GonePid(), "f");
    const std::string folderName = TemporaryFileName(GonePid(), "f");
    Write(live, "being written");
    Write(first, "being written by another");
    Write(otherList, "another list's");
    ASSERT_EQ(symlink("f", (Root() + "/" + link).c_str()), 0);
    ASSERT_EQ(mkdir((Root() + "/" + folderName).c_str(), 0700), 0);
    std::set<std::string> kept = {live, first, otherList, link, folderName};
    const int folder = open(Root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    RemoveStaleTemporaryFiles(folder, "f", geteuid(), geteuid());
    EXPECT_EQ(Entries(Root()), kept);

    if (geteuid() == 0) {
        // Owned by someone who is neither the caller nor the list's owner: kept; owned by the
        // list's owner, or by the caller: removed.
        for (const bool asOwner : {true, false}) {
            const std::string foreign = TemporaryFileName(GonePid(), "f");
            Write(foreign, "someone else's");
            ASSERT_EQ(chown((Root() + "/" + foreign).c_str(), 4321, 4321), 0);
            RemoveStaleTemporaryFiles(folder, "f", 1234, 0);
            kept.insert(foreign);
            EXPECT_EQ(Entries(Root()), kept);
            RemoveStaleTemporaryFiles(folder, "f", asOwner ? 4321 : 1234, asOwner ? 0 : 4321);
            kept.erase(foreign);
            EXPECT_EQ(Entries(Root()), kept) << (asOwner ? "the owner's" : "the caller's");
        }
    }
    close(folder);
}

// The signal handler's hook knows the temporary file from its creation to the rename: called
// meanwhile it removes the file (the rename then fails and the old content stays), called
// afterwards it removes nothing.
TEST_F(FileReplaceTest, PendingTemporaryFileIsKnownToTheSignalHookUntilTheRename) {
    const std::string path = Write("f", "old");
    ReplaceOptions options;
    std::set<std::string> pending;
    options.beforeCommit = [&] {
        pending = TemporaryNames();
        RemovePendingTemporaryFile();
        return true;
    };
    EXPECT_EQ(ReplaceAt("f", "new", options), EReplaceResult::CannotWrite);
    EXPECT_EQ(pending.size(), 1u);
    EXPECT_EQ(testkit::ReadFile(path), "old");
    EXPECT_EQ(Entries(Root()), std::set<std::string>{"f"});

    ASSERT_EQ(ReplaceAt("f", "new"), EReplaceResult::Replaced);
    Write(*pending.begin(), "a file that only has the old name");
    RemovePendingTemporaryFile();
    EXPECT_EQ(Entries(Root()), (std::set<std::string>{"f", *pending.begin()}));
}

// The caller's check comes last before the commit, by rename and in place alike; a no
// leaves the file and the directory as they were.
TEST_F(FileReplaceTest, CallersCheckBeforeTheCommitCanStillSayNo) {
    const std::string path = Write("f", "old");
    ASSERT_EQ(link(path.c_str(), (Root() + "/second").c_str()), 0);
    for (const bool renameOnly : {true, false}) {
        ReplaceOptions options;
        options.renameOnly = renameOnly;
        bool asked = false;
        options.beforeCommit = [&] {
            asked = true;
            EXPECT_EQ(testkit::ReadFile(path), "old") << "the check must come before the commit";
            return false;
        };
        EXPECT_EQ(ReplaceAt("f", "new", options), EReplaceResult::Changed) << renameOnly;
        EXPECT_TRUE(asked) << renameOnly;
        EXPECT_EQ(testkit::ReadFile(path), "old") << renameOnly;
        EXPECT_EQ(Entries(Root()), (std::set<std::string>{"f", "second"})) << renameOnly;
    }
}

// Without rename only, both names of a hard-linked file see the new content (the same
// inode, rewritten in place, also when it shrinks); by rename only, the replaced name gets a
// new file and the other name keeps the old content.
TEST_F(FileReplaceTest, HardLinkedFileIsRewrittenInPlaceUnlessRenameOnly) {
    const std::string path = Write("f", "a longer old content");
    const std::string second = Root() + "/second";
    ASSERT_EQ(link(path.c_str(), second.c_str()), 0);
    const ino_t inode = StatusOf(path).st_ino;
    ASSERT_EQ(ReplaceAt("f", "new"), EReplaceResult::Replaced);
    EXPECT_EQ(testkit::ReadFile(second), "new");
    EXPECT_EQ(StatusOf(path).st_ino, inode);

    ReplaceOptions renameOnly;
    renameOnly.renameOnly = true;
    ASSERT_EQ(ReplaceAt("f", "newer", renameOnly), EReplaceResult::Replaced);
    EXPECT_EQ(testkit::ReadFile(path), "newer");
    EXPECT_EQ(testkit::ReadFile(second), "new");
    EXPECT_NE(StatusOf(path).st_ino, inode);
    EXPECT_EQ(Entries(Root()), (std::set<std::string>{"f", "second"}));
}

// An access ACL that grants user 4242 rw.
std::string AccessAcl() { return testkit::PosixAccessList(4242, 6); }

TEST_F(FileReplaceTest, ExtendedAttributesAndAclAreKept) {
    const std::string path = Write("f", "old");
    if (!testkit::SetAttribute(path, "user.harlowmere-test", "kept")) {
        GTEST_SKIP() << "the file system takes no user attribute here: " << std::strerror(errno);
    }
    const std::string acl = AccessAcl();
    const bool aclSet = testkit::SetAttribute(path, "system.posix_acl_access", acl);
    const std::string aclStored = testkit::AttributeOf(path, "system.posix_acl_access");
    const mode_t mode = StatusOf(path).st_mode & 07777;
    ASSERT_EQ(Replace(path, "new"), EReplaceResult::Replaced);
    EXPECT_EQ(testkit::ReadFile(path), "new");
    EXPECT_EQ(testkit::AttributeOf(path, "user.harlowmere-test"), "kept");
    EXPECT_EQ(StatusOf(path).st_mode & 07777, mode);
    if (!aclSet) {
        GTEST_SKIP() << "the file system takes no ACL here; the attribute was kept";
    }
    EXPECT_EQ(testkit::AttributeOf(path, "system.posix_acl_access"), aclStored);
}

// The new file is made in the directory and inherits its default ACL; a file that had no
// ACL gets none, so that its mode alone still says who may read and write it.
TEST_F(FileReplaceTest, DirectorysDefaultAclDoesNotReachAFileThatHadNone) {
#if !defined(__linux__)
    GTEST_SKIP() << "POSIX ACLs are extended attributes only on Linux";
#endif
    const std::string path = Write("f", "old");
    ASSERT_EQ(chmod(path.c_str(), 0660), 0);
    if (!testkit::SetAttribute(Root(), "system.posix_acl_default", AccessAcl())) {
        GTEST_SKIP() << "the file system takes no default ACL here: " << std::strerror(errno);
    }
    const ino_t inode = StatusOf(path).st_ino;
    ReplaceOptions renameOnly;
    renameOnly.renameOnly = true;
    ASSERT_EQ(ReplaceAt("f", "new", renameOnly), EReplaceResult::Replaced);
    EXPECT_NE(StatusOf(path).st_ino, inode);
    EXPECT_EQ(testkit::AttributeOf(path, "system.posix_acl_access"), "");
    EXPECT_EQ(StatusOf(path).st_mode & 07777, 0660u);
}

// A write, and a change of owner, drop a file capability; the new file gets it after both.
TEST_F(FileReplaceTest, FileCapabilityIsKept) {
#if !defined(__linux__)
    GTEST_SKIP() << "file capabilities are Linux's";
#endif
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a file a capability";
    const std::string path = Write("f", "old");
    // The stored form, revision 2: effective, and CAP_NET_RAW (13) permitted.
    const std::uint32_t capability[] = {0x02000001u, 1u << 13, 0, 0, 0};
    if (!testkit::SetAttribute(path, "security.capability",
                               std::string(reinterpret_cast<const char*>(capability), sizeof capability))) {
        GTEST_SKIP() << "the file system takes no file capability here: " << std::strerror(errno);
    }
    const std::string stored = testkit::AttributeOf(path, "security.capability");
    ReplaceOptions renameOnly;
    renameOnly.renameOnly = true;
    ASSERT_EQ(ReplaceAt("f", "new", renameOnly), EReplaceResult::Replaced);
    EXPECT_EQ(testkit::ReadFile(path), "new");
    EXPECT_EQ(testkit::AttributeOf(path, "security.capability"), stored);
}

// Without privilege, what a rename would lose makes a rewrite in place, which keeps owner,
// group, mode and attributes; by rename only, the same case fails with the file untouched.
TEST_F(FileReplaceTest, WhatARenameWouldLoseMakesARewriteInPlace) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the cases need files of another user, which only root can make";
    }
    const testkit::DroppedUser user = testkit::UnusedUser(43000);
    struct Case {
        const char* label;
        // The file's owner and group (a group the user is a member of), its mode, and the
        // directory's mode, owned by the same owner and group.
        uid_t owner;
        gid_t group;
        mode_t mode;
        mode_t folderMode;
        // An attribute that only root may set.
        bool privilegedAttribute;
        EReplaceResult byRenameOnly;
    };
    const Case cases[] = {
        {"an owner and group the user may not give", 0, user.gid + 1, 0664, 0775, false,
         EReplaceResult::CannotWrite},
        {"an attribute the user may not set", user.uid, user.gid, 0644, 0755, true,
         EReplaceResult::CannotWrite},
        {"a directory that refuses a temporary file", user.uid, user.gid, 0644, 0555, false,
         EReplaceResult::CannotOpen},
    };
    const std::string privileged = testkit::PrivilegedAttributeName();
    for (const Case& row : cases) {
        const std::string path = Write("f", "old");
        ASSERT_EQ(chown(path.c_str(), row.owner, row.group), 0);
        ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
        if (row.privilegedAttribute &&
            (privileged.empty() || !testkit::SetAttribute(path, privileged, "kept"))) {
            std::printf("%s: skipped, the system or file system has no such attribute\n", row.label);
            continue;
        }
        ASSERT_EQ(chown(Root().c_str(), row.owner, row.group), 0);
        ASSERT_EQ(chmod(Root().c_str(), row.folderMode), 0);
        const struct stat before = StatusOf(path);
        const std::vector<gid_t> groups = {row.group};

        ReplaceOptions renameOnly;
        renameOnly.renameOnly = true;
        EXPECT_EQ(RunAs(user, groups, [&] { return ReplaceAt("f", "new", renameOnly); }),
                  static_cast<int>(row.byRenameOnly))
            << row.label;
        EXPECT_EQ(testkit::ReadFile(path), "old") << row.label;
        EXPECT_EQ(Entries(Root()), std::set<std::string>{"f"}) << row.label;

        EXPECT_EQ(RunAs(user, groups, [&] { return ReplaceAt("f", "new"); }),
                  static_cast<int>(EReplaceResult::Replaced))
            << row.label;
        const struct stat after = StatusOf(path);
        EXPECT_EQ(testkit::ReadFile(path), "new") << row.label;
        EXPECT_EQ(after.st_ino, before.st_ino) << row.label;
        EXPECT_EQ(after.st_uid, before.st_uid) << row.label;
        EXPECT_EQ(after.st_gid, before.st_gid) << row.label;
        EXPECT_EQ(after.st_mode, before.st_mode) << row.label;
        if (row.privilegedAttribute) {
            EXPECT_EQ(testkit::AttributeOf(path, privileged), "kept") << row.label;
        }
        EXPECT_EQ(Entries(Root()), std::set<std::string>{"f"}) << row.label;
        ASSERT_EQ(chmod(Root().c_str(), 0700), 0);
        ASSERT_EQ(chown(Root().c_str(), 0, 0), 0);
        unlink(path.c_str());
    }
}

}  // namespace
}  // namespace yel
