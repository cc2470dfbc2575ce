// The platform interface's verdict on a directory's access control list, which on macOS can
// give others rights over the directory that its mode does not show, and on Linux the entry
// behind a group-writable mode.
#if defined(__APPLE__)
#include <membership.h>
#include <sys/acl.h>
#elif defined(__linux__)
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "yel/Platform.h"
#include "yel/PlatformFault.h"
#include "yel/SystemError.h"

namespace yel {
namespace platform {

#if defined(__APPLE__)

namespace {

// The user or group that an entry names, when the system can tell it.
struct Qualifier {
    bool known = false;
    int type = 0;
    id_t id = 0;
};

Qualifier QualifierOf(acl_entry_t entry) {
    Qualifier named;
    void* qualifier = acl_get_qualifier(entry);
    if (qualifier != nullptr) {
        named.known =
            mbr_uuid_to_id(static_cast<const unsigned char*>(qualifier), &named.id, &named.type) == 0;
        acl_free(qualifier);
    }
    return named;
}

// Whether the entry names root or `user` itself; a group, or a name that cannot be told, is
// someone else.
bool NamesTrustedUser(const Qualifier& named, uid_t user) {
    return named.known && named.type == ID_TYPE_UID &&
           (named.id == 0 || static_cast<uid_t>(named.id) == user);
}

std::string Describe(const Qualifier& named) {
    if (!named.known) {
        return "a user or group that the system cannot name";
    }
    return (named.type == ID_TYPE_GID ? "group " : "user ") + std::to_string(named.id);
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

EAccessList CheckDirectoryAccessList(int directory, uid_t user, std::string* grantee) {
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
        if (granted == EAccessList::Unreadable) {
            verdict = granted;
            continue;
        }
        const Qualifier named = QualifierOf(entry);
        if (!NamesTrustedUser(named, user)) {
            verdict = granted;
            if (granted != EAccessList::Safe && grantee != nullptr) {
                *grantee = Describe(named);
            }
        }
    }
    acl_free(list);
    return verdict;
}

std::string FindAccessListWriter(int, uid_t) { return ""; }

#else

EAccessList CheckDirectoryAccessList(int, uid_t, std::string*) { return EAccessList::Safe; }

#if defined(__linux__)

namespace {

// The access ACL as the kernel stores it in its attribute: a little-endian version 2, then
// entries of a tag, the permission bits and the user or group id.
const char cAccessAcl[] = "system.posix_acl_access";
const std::uint32_t cAclVersion = 2;
const std::size_t cHeaderBytes = 4;
const std::size_t cEntryBytes = 8;
const unsigned cTagUser = 0x02;
const unsigned cTagGroup = 0x08;
const unsigned cWrite = 0x02;

std::uint32_t LittleEndian(const unsigned char* bytes, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t index = count; index-- > 0;) {
        value = (value << 8) | bytes[index];
    }
    return value;
}

}  // namespace

std::string FindAccessListWriter(int fd, uid_t owner) {
    // Far more entries than any list holds; a longer one is left unnamed.
    unsigned char list[cHeaderBytes + 64 * cEntryBytes];
    const ssize_t size = fgetxattr(fd, cAccessAcl, list, sizeof list);
    if (size < static_cast<ssize_t>(cHeaderBytes) || LittleEndian(list, 4) != cAclVersion) {
        return "";
    }
    for (std::size_t at = cHeaderBytes; at + cEntryBytes <= static_cast<std::size_t>(size);
         at += cEntryBytes) {
        const unsigned tag = LittleEndian(list + at, 2);
        const unsigned permissions = LittleEndian(list + at + 2, 2);
        const std::uint32_t id = LittleEndian(list + at + 4, 4);
        if ((permissions & cWrite) == 0) {
            continue;
        }
        if (tag == cTagUser && id != 0 && id != owner) {
            return "user " + std::to_string(id);
        }
        if (tag == cTagGroup) {
            return "group " + std::to_string(id);
        }
    }
    return "";
}

#else

std::string FindAccessListWriter(int, uid_t) { return ""; }

#endif

#endif

}  // namespace platform
}  // namespace yel
