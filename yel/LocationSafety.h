// What root may trust on the way to the driver's list: a directory that someone else can
// change, or a link that someone else owns, could send root's update to another file.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

namespace yel {

/// Empty when root may take the entry `entryPath` (with status `entry`) from the directory
/// `directoryPath` (with status `directory`), running as `user`; otherwise why not, as
/// "/opt/drivers is owned by user 501". Safe is a directory owned by root or `user` that no
/// one else can write, or a sticky one (such as /tmp) owned by root or `user` whose entry is
/// owned by root or `user` too.
std::string DescribeUnsafeDirectory(const std::string& directoryPath, const struct stat& directory,
                                    const std::string& entryPath, const struct stat& entry, uid_t user);

/// Empty when the symbolic link `linkPath` (with status `link`, the link's own) is owned by
/// root or `user`; otherwise why root must not follow it.
std::string DescribeUnsafeLink(const std::string& linkPath, const struct stat& link, uid_t user);

/// Empty unless the access control list of the open directory `directory` lets anyone but
/// root and `user` add or remove entries; then why that is unsafe. Only macOS lists such
/// rights apart from the mode; elsewhere always empty.
std::string DescribeUnsafeAccessList(const std::string& directoryPath, int directory, uid_t user);

}  // namespace yel
