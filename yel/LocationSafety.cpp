#include "yel/LocationSafety.h"

#ifdef __APPLE__
#include <membership.h>
#include <sys/acl.h>
#endif

namespace yel {

namespace {

bool IsTrusted(uid_t owner, uid_t user) { return owner == 0 || owner == user; }

std::string OwnedBy(const std::string& path, uid_t owner) {
    return path + " is owned by user " + std::to_string(owner);
}

}  // namespace

std::string DescribeUnsafeDirectory(const std::string& directoryPath, const struct stat& directory,
                                    const std::string& entryPath, const struct stat& entry, uid_t user,
                                    EStickyEntryOwner stickyEntry) {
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
    return DescribeWritableFile(directoryPath, directory);
}

std::string DescribeWritableFile(const std::string& path, const struct stat& file) {
    if ((file.st_mode & S_IWOTH) != 0) {
        return path + " is writable by every user";
    }
    if ((file.st_mode & S_IWGRP) != 0) {
        return path + " is writable by group " + std::to_string(file.st_gid);
    }
    return "";
}

std::string DescribeUnsafeLink(const std::string& linkPath, const struct stat& link, uid_t user) {
    return IsTrusted(link.st_uid, user) ? "" : OwnedBy(linkPath, link.st_uid) + " (a symbolic link)";
}

#ifdef __APPLE__

namespace {

// Whether the entry names root or `user` itself; a group, or a name that cannot be told, is
// someone else.
bool NamesTrustedUser(acl_entry_t entry, uid_t user) {
    void* qualifier = acl_get_qualifier(entry);
    if (qualifier == nullptr) {
        return false;
    }
    id_t id = 0;
    int type = 0;
    const bool known = mbr_uuid_to_id(static_cast<const unsigned char*>(qualifier), &id, &type) == 0;
    acl_free(qualifier);
    return known && type == ID_TYPE_UID && IsTrusted(static_cast<uid_t>(id), user);
}

bool ChangesEntries(acl_entry_t entry) {
    acl_tag_t tag;
    acl_permset_t permissions;
    if (acl_get_tag_type(entry, &tag) != 0 || tag != ACL_EXTENDED_ALLOW ||
        acl_get_permset(entry, &permissions) != 0) {
        return false;
    }
    return acl_get_perm_np(permissions, ACL_ADD_FILE) == 1 ||
           acl_get_perm_np(permissions, ACL_ADD_SUBDIRECTORY) == 1 ||
           acl_get_perm_np(permissions, ACL_DELETE_CHILD) == 1;
}

}  // namespace

std::string DescribeUnsafeAccessList(const std::string& directoryPath, int directory, uid_t user) {
    acl_t list = acl_get_fd_np(directory, ACL_TYPE_EXTENDED);
    if (list == nullptr) {
        return "";
    }
    bool unsafe = false;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; !unsafe && acl_get_entry(list, which, &entry) == 0;
         which = ACL_NEXT_ENTRY) {
        unsafe = ChangesEntries(entry) && !NamesTrustedUser(entry, user);
    }
    acl_free(list);
    return unsafe ? directoryPath + " lets others add or remove entries through its access control list" : "";
}

#else

std::string DescribeUnsafeAccessList(const std::string&, int, uid_t) { return ""; }

#endif

}  // namespace yel
