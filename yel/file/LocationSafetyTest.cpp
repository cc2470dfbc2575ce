#include "yel/file/LocationSafety.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "tests/support/ExtendedAttributes.h"
#include "tests/support/ScopedTempDir.h"
#include "yel/file/FileDescriptor.h"

namespace yel {

namespace {

struct stat Status(uid_t owner, gid_t group, mode_t mode) {
    struct stat status = {};
    status.st_uid = owner;
    status.st_gid = group;
    status.st_mode = mode;
    return status;
}

TEST(LocationSafety, DirectoryRules) {
    const uid_t user = 0;
    const struct {
        const char* name;
        struct stat directory;
        uid_t entryOwner;
        std::string reason;
    } cases[] = {
        {"root's, closed", Status(0, 0, S_IFDIR | 0755), 501, ""},
        {"another user's", Status(501, 0, S_IFDIR | 0755), 0, "/d is owned by user 501"},
        {"another user's, even sticky", Status(501, 0, S_IFDIR | 01777), 0, "/d is owned by user 501"},
        {"writable by its group", Status(0, 20, S_IFDIR | 0775), 0, "/d is writable by group 20"},
        {"writable by everyone", Status(0, 0, S_IFDIR | 0757), 0, "/d is writable by every user"},
        {"sticky, root's entry", Status(0, 0, S_IFDIR | 01777), 0, ""},
        {"sticky, another user's entry", Status(0, 0, S_IFDIR | 01777), 501,
         "/d/e is owned by user 501 in a directory that others can write"},
        {"sticky and closed, another user's entry", Status(0, 0, S_IFDIR | 01755), 501, ""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(DescribeUnsafeDirectory("/d", row.directory, "/d/e",
                                          Status(row.entryOwner, 0, S_IFREG | 0644), user),
                  row.reason)
            << row.name;
    }
}

TEST(LocationSafety, EffectiveUserCountsAsTrusted) {
    EXPECT_EQ(
        DescribeUnsafeDirectory("/d", Status(501, 0, S_IFDIR | 01777), "/d/e", Status(501, 0, S_IFREG), 501),
        "");
    EXPECT_EQ(DescribeUnsafeLink("/l", Status(501, 0, S_IFLNK | 0777), 501), "");
}

TEST(LocationSafety, LinkMustBeOwnedByRoot) {
    EXPECT_EQ(DescribeUnsafeLink("/l", Status(0, 0, S_IFLNK | 0777), 0), "");
    EXPECT_EQ(DescribeUnsafeLink("/l", Status(501, 0, S_IFLNK | 0777), 0),
              "/l is owned by user 501 (a symbolic link)");
}

// A configuration trusts its owner besides root; in a sticky directory it must belong to
// root or to the directory's owner, and the file itself must be closed to others.
TEST(LocationSafety, ConfigurationRules) {
    const struct {
        const char* name;
        struct stat directory;
        uid_t fileOwner;
        std::string reason;
    } cases[] = {
        {"the owner's own directory", Status(501, 20, S_IFDIR | 0755), 501, ""},
        {"a third user's directory", Status(502, 20, S_IFDIR | 0755), 501, "/d is owned by user 502"},
        {"sticky, root's, the owner's file", Status(0, 0, S_IFDIR | 01777), 501,
         "/d/e is owned by user 501 in a directory that others can write"},
        {"sticky, root's, root's file", Status(0, 0, S_IFDIR | 01777), 0, ""},
        {"sticky, the owner's", Status(501, 20, S_IFDIR | 01777), 501, ""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(
            DescribeUnsafeDirectory("/d", row.directory, "/d/e", Status(row.fileOwner, 0, S_IFREG | 0644),
                                    row.fileOwner, EStickyEntryOwner::RootOrDirectoryOwner),
            row.reason)
            << row.name;
    }
    EXPECT_EQ(DescribeWritableFile("/f", Status(501, 20, S_IFREG | 0644)), "");
    EXPECT_EQ(DescribeWritableFile("/f", Status(501, 20, S_IFREG | 0664)), "/f is writable by group 20");
    EXPECT_EQ(DescribeWritableFile("/f", Status(501, 20, S_IFREG | 0646)), "/f is writable by every user");
}

// With an access control list the mode's group bits are its mask: the entry that grants the
// write is named, read from the open file, and the owning group only where none other does.
TEST(LocationSafety, WriterThroughAnAccessListIsNamed) {
    const testkit::ScopedTempDir directory;
    const std::string path = directory.PathOf("drivers");
    ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
    if (!testkit::SetAttribute(path, "system.posix_acl_access", testkit::PosixAccessList(4242, 6))) {
        GTEST_SKIP() << "the file system takes no POSIX ACL here: " << std::strerror(errno);
    }
    const FileDescriptor opened(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status;
    ASSERT_EQ(::fstat(opened.Get(), &status), 0);
    EXPECT_EQ(DescribeWritableFile(path, status, opened.Get()),
              path + " is writable by user 4242 through its access control list");
    EXPECT_EQ(DescribeWritableFile(path, status),
              path + " is writable by group " + std::to_string(status.st_gid));
}

}  // namespace

}  // namespace yel
