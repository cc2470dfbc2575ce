#include "yel/FileReplace.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "yel/TemporaryFile.h"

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
    /// The replacement of an existing entry of the directory, as the update calls it.
    EReplaceResult ReplaceAt(const std::string& name, const std::string& content,
                             const ReplaceOptions& options = {}) const {
        const int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        const int original = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        const EReplaceResult result = ReplaceFileContentAt(folder, name, original, content, options);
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
        for (const std::string& name : Entries(directory)) {
            if (name.compare(0, 4, ".hm-") == 0) {
                names.insert(name);
            }
        }
        return names;
    }
    std::string directory;
};

/// The id of a process that is gone.
pid_t GonePid() {
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

/// A user and a group that no account has, for the cases of a process without privilege.
struct OrdinaryUser {
    uid_t uid;
    gid_t gid;
};

OrdinaryUser UnusedUser() {
    OrdinaryUser user = {43000, 43000};
    while (getpwuid(user.uid) != nullptr) ++user.uid;
    while (getgrgid(user.gid) != nullptr) ++user.gid;
    return user;
}

/// Runs `work` in a child process that has given up root for `user`, with `groups` as its
/// supplementary groups, and gives what it returned (-1 when the child could not drop).
int RunAs(const OrdinaryUser& user, const std::vector<gid_t>& groups,
          const std::function<EReplaceResult()>& work) {
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(groups.size(), groups.data()) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0) {
            _exit(255);
        }
        _exit(static_cast<int>(work()));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255) {
        return -1;
    }
    return WEXITSTATUS(status);
}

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

TEST_F(FileReplaceTest, NewFileGetsTheModeThatTheUmaskLeaves) {
    // The case is the umask, so the test sets one and puts the old one back.
    const mode_t previous = umask(027);
    const EReplaceResult result = Replace(directory + "/new", "x");
    umask(previous);
    ASSERT_EQ(result, EReplaceResult::Replaced);
    EXPECT_EQ(StatusOf(directory + "/new").st_mode & 07777, mode_t(0640));
}

TEST_F(FileReplaceTest, NamesUpToTheSystemsLimitAreReplaced) {
    for (const std::size_t length : {std::size_t(250), std::size_t(NAME_MAX)}) {
        const std::string name(length, 'n');
        Make(name, "old");
        ASSERT_EQ(Replace(directory + "/" + name, "new"), EReplaceResult::Replaced) << length;
        EXPECT_EQ(Read(directory + "/" + name), "new") << length;
        EXPECT_EQ(Entries(directory), std::set<std::string>{name}) << length;
        unlink((directory + "/" + name).c_str());
    }
}

// Names taken beforehand, by files or by links that point elsewhere, neither stop the
// replacement nor are followed, and a live process's files are no leftovers to remove.
TEST_F(FileReplaceTest, PreCreatedTemporaryNamesNeitherBlockNorAreFollowed) {
    const std::string path = Make("f", "old");
    Make("outside", "untouched");
    std::set<std::string> planted = {"f", "outside"};
    for (int index = 0; index < 100; ++index) {
        // The names an earlier scheme would try, and ones of this scheme for this process.
        const std::string counted = ".f.tmp-" + std::to_string(getpid()) + "-" + std::to_string(index);
        const std::string random = TemporaryFileName(getpid(), "f");
        ASSERT_EQ(symlink("outside", (directory + "/" + counted).c_str()), 0);
        Make(random, "someone else's");
        planted.insert(counted);
        planted.insert(random);
    }
    ASSERT_EQ(Replace(path, "new"), EReplaceResult::Replaced);
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(Read(directory + "/outside"), "untouched");
    EXPECT_EQ(Entries(directory), planted);
}

// A leftover goes only when it is certain: a regular file of this file's name, made by a
// process that is gone, owned by the file's owner or by the caller.
TEST_F(FileReplaceTest, StaleTemporaryFilesGoOnlyWhenCertainlyLeftByAKilledRun) {
    Make(TemporaryFileName(GonePid(), "f"), "left");
    // Files of live processes (the test itself, and the first process), a file of another
    // list, and entries of other kinds under a leftover's name.
    const std::string live = TemporaryFileName(getpid(), "f");
    const std::string first = TemporaryFileName(1, "f");
    const std::string otherList = TemporaryFileName(GonePid(), "g");
    const std::string link = TemporaryFileName(GonePid(), "f");
    const std::string folderName = TemporaryFileName(GonePid(), "f");
    Make(live, "being written");
    Make(first, "being written by another");
    Make(otherList, "another list's");
    ASSERT_EQ(symlink("f", (directory + "/" + link).c_str()), 0);
    ASSERT_EQ(mkdir((directory + "/" + folderName).c_str(), 0700), 0);
    std::set<std::string> kept = {live, first, otherList, link, folderName};
    const int folder = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    RemoveStaleTemporaryFiles(folder, "f", geteuid());
    EXPECT_EQ(Entries(directory), kept);

    if (geteuid() == 0) {
        // Owned by someone who is neither the caller nor the list's owner: kept; owned by the
        // list's owner: removed.
        const std::string foreign = TemporaryFileName(GonePid(), "f");
        Make(foreign, "someone else's");
        ASSERT_EQ(chown((directory + "/" + foreign).c_str(), 4321, 4321), 0);
        RemoveStaleTemporaryFiles(folder, "f", 1234);
        kept.insert(foreign);
        EXPECT_EQ(Entries(directory), kept);
        RemoveStaleTemporaryFiles(folder, "f", 4321);
        kept.erase(foreign);
        EXPECT_EQ(Entries(directory), kept);
    }
    close(folder);
}

// The signal handler's hook knows the temporary file from its creation to the rename: called
// meanwhile it removes the file (the rename then fails and the old content stays), called
// afterwards it removes nothing.
TEST_F(FileReplaceTest, PendingTemporaryFileIsKnownToTheSignalHookUntilTheRename) {
    const std::string path = Make("f", "old");
    ReplaceOptions options;
    std::set<std::string> pending;
    options.beforeCommit = [&] {
        pending = TemporaryNames();
        RemovePendingTemporaryFile();
        return true;
    };
    EXPECT_EQ(ReplaceAt("f", "new", options), EReplaceResult::CannotWrite);
    EXPECT_EQ(pending.size(), 1u);
    EXPECT_EQ(Read(path), "old");
    EXPECT_EQ(Entries(directory), std::set<std::string>{"f"});

    ASSERT_EQ(ReplaceAt("f", "new"), EReplaceResult::Replaced);
    Make(*pending.begin(), "a file that only has the old name");
    RemovePendingTemporaryFile();
    EXPECT_EQ(Entries(directory), (std::set<std::string>{"f", *pending.begin()}));
}

// The caller's check comes last before the commit, by rename and in place alike; a no
// leaves the file and the directory as they were.
TEST_F(FileReplaceTest, CallersCheckBeforeTheCommitCanStillSayNo) {
    const std::string path = Make("f", "old");
    ASSERT_EQ(link(path.c_str(), (directory + "/second").c_str()), 0);
    for (const bool renameOnly : {true, false}) {
        ReplaceOptions options;
        options.renameOnly = renameOnly;
        bool asked = false;
        options.beforeCommit = [&] {
            asked = true;
            EXPECT_EQ(Read(path), "old") << "the check must come before the commit";
            return false;
        };
        EXPECT_EQ(ReplaceAt("f", "new", options), EReplaceResult::Changed) << renameOnly;
        EXPECT_TRUE(asked) << renameOnly;
        EXPECT_EQ(Read(path), "old") << renameOnly;
        EXPECT_EQ(Entries(directory), (std::set<std::string>{"f", "second"})) << renameOnly;
    }
}

// Without rename only, both names of a hard-linked file see the new content (the same
// inode, rewritten in place, also when it shrinks); by rename only, the replaced name gets a
// new file and the other name keeps the old content.
TEST_F(FileReplaceTest, HardLinkedFileIsRewrittenInPlaceUnlessRenameOnly) {
    const std::string path = Make("f", "a longer old content");
    const std::string second = directory + "/second";
    ASSERT_EQ(link(path.c_str(), second.c_str()), 0);
    const ino_t inode = StatusOf(path).st_ino;
    ASSERT_EQ(ReplaceAt("f", "new"), EReplaceResult::Replaced);
    EXPECT_EQ(Read(second), "new");
    EXPECT_EQ(StatusOf(path).st_ino, inode);

    ReplaceOptions renameOnly;
    renameOnly.renameOnly = true;
    ASSERT_EQ(ReplaceAt("f", "newer", renameOnly), EReplaceResult::Replaced);
    EXPECT_EQ(Read(path), "newer");
    EXPECT_EQ(Read(second), "new");
    EXPECT_NE(StatusOf(path).st_ino, inode);
    EXPECT_EQ(Entries(directory), (std::set<std::string>{"f", "second"}));
}

// An access ACL in its stored form: the owner rw, user 4242 rw, the owning group r, the mask
// rw (which the mode's group bits show), others r.
std::string AccessAcl() {
    const std::uint16_t entries[][2] = {{0x01, 6}, {0x02, 6}, {0x04, 4}, {0x10, 6}, {0x20, 4}};
    const std::uint32_t ids[] = {0xFFFFFFFFu, 4242, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::string acl;
    const std::uint32_t version = 2;
    acl.append(reinterpret_cast<const char*>(&version), sizeof version);
    for (std::size_t index = 0; index < 5; ++index) {
        acl.append(reinterpret_cast<const char*>(entries[index]), sizeof entries[index]);
        acl.append(reinterpret_cast<const char*>(&ids[index]), sizeof ids[index]);
    }
    return acl;
}

std::string AttributeOf(const std::string& path, const char* name) {
    char value[256];
    const ssize_t size = getxattr(path.c_str(), name, value, sizeof value);
    return size < 0 ? std::string() : std::string(value, static_cast<std::size_t>(size));
}

TEST_F(FileReplaceTest, ExtendedAttributesAndAclAreKept) {
    const std::string path = Make("f", "old");
    if (setxattr(path.c_str(), "user.harlowmere-test", "kept", 4, 0) != 0) {
        GTEST_SKIP() << "the file system takes no user attribute here: " << std::strerror(errno);
    }
    const std::string acl = AccessAcl();
    const bool aclSet = setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const std::string aclStored = AttributeOf(path, "system.posix_acl_access");
    const mode_t mode = StatusOf(path).st_mode & 07777;
    ASSERT_EQ(Replace(path, "new"), EReplaceResult::Replaced);
    EXPECT_EQ(Read(path), "new");
    EXPECT_EQ(AttributeOf(path, "user.harlowmere-test"), "kept");
    EXPECT_EQ(StatusOf(path).st_mode & 07777, mode);
    if (!aclSet) {
        GTEST_SKIP() << "the file system takes no ACL here; the attribute was kept";
    }
    EXPECT_EQ(AttributeOf(path, "system.posix_acl_access"), aclStored);
}

// Without privilege, what a rename would lose makes a rewrite in place, which keeps owner,
// group, mode and attributes; by rename only, the same case fails with the file untouched.
TEST_F(FileReplaceTest, WhatARenameWouldLoseMakesARewriteInPlace) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "the cases need files of another user, which only root can make";
    }
    const OrdinaryUser user = UnusedUser();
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
    for (const Case& row : cases) {
        const std::string path = Make("f", "old");
        ASSERT_EQ(chown(path.c_str(), row.owner, row.group), 0);
        ASSERT_EQ(chmod(path.c_str(), row.mode), 0);
        if (row.privilegedAttribute &&
            setxattr(path.c_str(), "security.harlowmere-test", "kept", 4, 0) != 0) {
            std::printf("%s: skipped, the file system takes no such attribute\n", row.label);
            continue;
        }
        ASSERT_EQ(chown(directory.c_str(), row.owner, row.group), 0);
        ASSERT_EQ(chmod(directory.c_str(), row.folderMode), 0);
        const struct stat before = StatusOf(path);
        const std::vector<gid_t> groups = {row.group};

        ReplaceOptions renameOnly;
        renameOnly.renameOnly = true;
        EXPECT_EQ(RunAs(user, groups, [&] { return ReplaceAt("f", "new", renameOnly); }),
                  static_cast<int>(row.byRenameOnly))
            << row.label;
        EXPECT_EQ(Read(path), "old") << row.label;
        EXPECT_EQ(Entries(directory), std::set<std::string>{"f"}) << row.label;

        EXPECT_EQ(RunAs(user, groups, [&] { return ReplaceAt("f", "new"); }),
                  static_cast<int>(EReplaceResult::Replaced))
            << row.label;
        const struct stat after = StatusOf(path);
        EXPECT_EQ(Read(path), "new") << row.label;
        EXPECT_EQ(after.st_ino, before.st_ino) << row.label;
        EXPECT_EQ(after.st_uid, before.st_uid) << row.label;
        EXPECT_EQ(after.st_gid, before.st_gid) << row.label;
        EXPECT_EQ(after.st_mode, before.st_mode) << row.label;
        if (row.privilegedAttribute) {
            EXPECT_EQ(AttributeOf(path, "security.harlowmere-test"), "kept") << row.label;
        }
        EXPECT_EQ(Entries(directory), std::set<std::string>{"f"}) << row.label;
        ASSERT_EQ(chmod(directory.c_str(), 0700), 0);
        ASSERT_EQ(chown(directory.c_str(), 0, 0), 0);
        unlink(path.c_str());
    }
}

}  // namespace
}  // namespace yel
