#include "yel/file/LocationSafety.h"

#include "yel/file/Platform.h"

namespace yel {

namespace {

bool IsTrusted(uid_t owner, uid_t user) { return owner == 0 || owner == user; }

std::string OwnedBy(const std::string& path, uid_t owner) {
    return path + " is owned by user " + std::to_string(owner);
}

}  // namespace

std::string DescribeUnsafeDirectory(const std::string& directoryPath, const struct stat& directory,
                                    const std::string& entryPath, const struct stat& entry, uid_t user,
                                    EStickyEntryOwner stickyEntry, int directoryFd) {
    if (!IsTrusted(directory.st_uid, user)) {
        return OwnedBy(directoryPath, directory.st_uid);
    }
    if ((directory.st_mode & (S_IWGRP | S_IWOTH)) == 0) {
        return "";
    }
    // In a sticky directory only an entry's owner can remove or rename it.
    if ((directory.st_mode & S_ISVTX) != 0) {
        const uid_t owner = stickyEntry == EStickyEntryOwner::RootOrUser ? user : directory.st_uid;
        return IsTrusted(entry.st_uid, owner)
                   ? ""
                   : OwnedBy(entryPath, entry.st_uid) + " in a directory that others can write";
    }
    return DescribeWritableFile(directoryPath, directory, directoryFd);
}

std::string DescribeWritableFile(const std::string& path, const struct stat& file, int fd) {
    if ((file.st_mode & S_IWOTH) != 0) {
        return path + " is writable by every user";
    }
    if ((file.st_mode & S_IWGRP) == 0) {
        return "";
    }
    // With an access control list the group bits are its mask, the most that any of its
    // entries is granted, and need not be the owning group's.
    const std::string writer = fd >= 0 ? platform::FindAccessListWriter(fd, file.st_uid) : "";
    if (!writer.empty()) {
        return path + " is writable by " + writer + " through its access control list";
    }
    return path + " is writable by group " + std::to_string(file.st_gid);
}

std::string DescribeUnsafeLink(const std::string& linkPath, const struct stat& link, uid_t user) {
    return IsTrusted(link.st_uid, user) ? "" : OwnedBy(linkPath, link.st_uid) + " (a symbolic link)";
}

std::string DescribeUnsafeAccessList(const std::string& path, int fd, uid_t user,
                                     platform::EAccessTarget target) {
    std::string grantee = "others";
    switch (platform::CheckAccessList(fd, user, target, &grantee)) {
    case platform::EAccessList::Safe:
        return "";
    case platform::EAccessList::Unreadable:
        return path + " has an access control list that cannot be read";
    case platform::EAccessList::GrantsEntryChanges:
        return path + " lets " + grantee + " add or remove entries through its access control list";
    case platform::EAccessList::GrantsControl:
        return path + " lets " + grantee + " change its access control list or owner";
    case platform::EAccessList::GrantsWriting:
        return path + " lets " + grantee + " write it through its access control list";
    case platform::EAccessList::GrantsToNewFiles:
        return path + " lets " + grantee +
               " write the files made in it through an inheritable access control list entry";
    }
    return "";
}

}  // namespace yel
