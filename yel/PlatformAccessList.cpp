// The platform interface's verdict on a directory's access control list, which on macOS can
// give others rights over the directory that its mode does not show.
#if defined(__APPLE__)
#include <membership.h>
#include <sys/acl.h>
#endif

#include <cerrno>
#include <initializer_list>

#include "yel/Platform.h"
#include "yel/PlatformFault.h"
#include "yel/SystemError.h"

namespace yel {
namespace platform {

#if defined(__APPLE__)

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
    return known && type == ID_TYPE_UID && (id == 0 || static_cast<uid_t>(id) == user);
}

// Whether `permissions` hold any of `rights`; an answer that cannot be had holds it.
bool GrantsAny(acl_permset_t permissions, std::initializer_list<acl_perm_t> rights) {
    for (const acl_perm_t right : rights) {
        if (acl_get_perm_np(permissions, right) != 0) {
            return true;
        }
    }
    return false;
}

// What one entry grants on the directory itself, to anyone; an entry that cannot be read
// counts as unreadable, and one that is only inherited grants nothing here.
EAccessList WhatEntryGrants(acl_entry_t entry) {
    acl_tag_t tag;
    if (acl_get_tag_type(entry, &tag) != 0) {
        return EAccessList::Unreadable;
    }
    if (tag != ACL_EXTENDED_ALLOW) {
        return EAccessList::Safe;
    }
    acl_flagset_t flags;
    acl_permset_t permissions;
    if (acl_get_flagset_np(entry, &flags) != 0 || acl_get_permset(entry, &permissions) != 0) {
        return EAccessList::Unreadable;
    }
    const int inheritOnly = acl_get_flag_np(flags, ACL_ENTRY_ONLY_INHERIT);
    if (inheritOnly != 0) {
        return inheritOnly == 1 ? EAccessList::Safe : EAccessList::Unreadable;
    }
    if (GrantsAny(permissions, {ACL_ADD_FILE, ACL_ADD_SUBDIRECTORY, ACL_DELETE_CHILD})) {
        return EAccessList::GrantsEntryChanges;
    }
    return GrantsAny(permissions, {ACL_WRITE_SECURITY, ACL_CHANGE_OWNER}) ? EAccessList::GrantsControl
                                                                          : EAccessList::Safe;
}

}  // namespace

EAccessList CheckDirectoryAccessList(int directory, uid_t user) {
    const acl_t list = Fails(ECall::ReadAccessList) ? nullptr : acl_get_fd_np(directory, ACL_TYPE_EXTENDED);
    if (list == nullptr) {
        // No list, or a volume that cannot hold one, grants nothing beyond the mode.
        const int error = LastError();
        return error == ENOENT || error == ENOTSUP || error == EOPNOTSUPP ? EAccessList::Safe
                                                                          : EAccessList::Unreadable;
    }
    EAccessList verdict = EAccessList::Safe;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; verdict == EAccessList::Safe && acl_get_entry(list, which, &entry) == 0;
         which = ACL_NEXT_ENTRY) {
        const EAccessList granted = WhatEntryGrants(entry);
        if (granted == EAccessList::Unreadable || !NamesTrustedUser(entry, user)) {
            verdict = granted;
        }
    }
    acl_free(list);
    return verdict;
}

#else

EAccessList CheckDirectoryAccessList(int, uid_t) { return EAccessList::Safe; }

#endif

}  // namespace platform
}  // namespace yel
