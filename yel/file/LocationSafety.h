// What root may trust on the way to a file it opens: a directory that someone else can
// change, or a link that someone else owns, could send root's update to another file, and a
// configuration that someone else can change chooses what root edits.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

#include "yel/file/Platform.h"

namespace yel {

/// Who, in a sticky directory that others can write, may own the entry that root takes.
enum class EStickyEntryOwner {
    /// Root or the trusted user (the list).
    RootOrUser,
    /// Root or the directory's owner (a configuration, whose owner is the trusted user).
    RootOrDirectoryOwner,
};

/// Empty when root may take the entry `entryPath` (with status `entry`) from the directory
/// `directoryPath` (with status `directory`), trusting `user` besides root; otherwise why
/// not, as "/opt/drivers is owned by user 501". Safe is a directory owned by root or `user`
/// that no one else can write, or a sticky one (such as /tmp) owned by root or `user` whose
/// entry is owned as `stickyEntry` says. `directoryFd`, the open directory (or -1), names
/// the access control list entry behind a group-writable mode (DescribeWritableFile).
std::string DescribeUnsafeDirectory(const std::string& directoryPath, const struct stat& directory,
                                    const std::string& entryPath, const struct stat& entry, uid_t user,
                                    EStickyEntryOwner stickyEntry = EStickyEntryOwner::RootOrUser,
                                    int directoryFd = -1);

/// Empty unless the file `path` (with status `file`) can be written by its group or by every
/// user; then why root must not take what it says. Where a group-writable mode stands for an
/// access control list entry of another user or group, read from `fd` (the open file, or
/// -1), that entry is named: "/d is writable by user 1000 through its access control list".
std::string DescribeWritableFile(const std::string& path, const struct stat& file, int fd = -1);

/// Empty when the symbolic link `linkPath` (with status `link`, the link's own) is owned by
/// root or `user`; otherwise why root must not follow it.
std::string DescribeUnsafeLink(const std::string& linkPath, const struct stat& link, uid_t user);

/// Empty unless the access control list of the open file or directory `fd`, shown as `path`,
/// lets anyone but root and `user` do what is dangerous to what root does with it (`target`,
/// Platform.h), or cannot be read; then why that is unsafe, naming the entry that grants it,
/// as "PATH lets the user or group ABCDEFAB-... add or remove entries through its access
/// control list". Only macOS lists such rights apart from the mode; elsewhere always empty.
std::string DescribeUnsafeAccessList(const std::string& path, int fd, uid_t user,
                                     platform::EAccessTarget target);

}  // namespace yel
