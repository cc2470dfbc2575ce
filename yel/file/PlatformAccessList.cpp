// The platform interface's verdict on a directory's access control list, which on macOS can
// give others rights over the directory that its mode does not show, and on Linux the entry
// behind a group-writable mode.
#include <cerrno>
#include <cstdint>
#include <string>

#include "yel/file/Platform.h"
#include "yel/file/System.h"
#include "yel/file/SystemError.h"

namespace yel {
namespace platform {

namespace {

// Whether the entry names root or `user` itself; a group, or a name that cannot be told, is
// someone else.
bool NamesTrustedUser(const AccessEntry& entry, uid_t user) {
    return entry.namesUser && (entry.user == 0 || entry.user == user);
}

// Who an entry names, as a failure's words show it.
std::string Describe(const AccessEntry& entry) {
    return entry.namesUser ? "user " + std::to_string(entry.user)
                           : "a group, or a user that the system cannot name";
}

// What one entry grants on the directory itself, to anyone; an entry that cannot be read
// counts as unreadable, and one that is only inherited grants nothing here.
EAccessList WhatEntryGrants(const AccessEntry& entry) {
    if (entry.unreadable) {
        return EAccessList::Unreadable;
    }
    if (!entry.allows || entry.inheritOnly) {
        return EAccessList::Safe;
    }
    if ((entry.rights & (cAddFile | cAddSubdirectory | cDeleteChild)) != 0) {
        return EAccessList::GrantsEntryChanges;
    }
    return (entry.rights & (cWriteSecurity | cChangeOwner)) != 0 ? EAccessList::GrantsControl
                                                                 : EAccessList::Safe;
}

// The access ACL as the kernel stores it in its attribute (cAccessListAttribute): a
// little-endian version 2, then entries of a tag, the permission bits and the user or group id.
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

EAccessList CheckDirectoryAccessList(int directory, uid_t user, std::string* grantee) {
    AccessList list;
    if (CurrentSystem().ReadAccessList(directory, list) != 0) {
        // No list, or a volume that cannot hold one, grants nothing beyond the mode.
        const int error = LastError();
        // ENOTSUP and EOPNOTSUPP are one value on Linux but two on macOS.
        const bool unsupported =
            error == ENOTSUP || error == EOPNOTSUPP;  // NOLINT(misc-redundant-expression)
        return error == ENOENT || unsupported ? EAccessList::Safe : EAccessList::Unreadable;
    }
    return JudgeDirectoryAccessList(list, user, grantee);
}

EAccessList JudgeDirectoryAccessList(const AccessList& list, uid_t user, std::string* grantee) {
    for (const AccessEntry& entry : list.entries) {
        const EAccessList granted = WhatEntryGrants(entry);
        if (granted == EAccessList::Unreadable) {
            return granted;
        }
        if (granted != EAccessList::Safe && !NamesTrustedUser(entry, user)) {
            if (grantee != nullptr) {
                *grantee = Describe(entry);
            }
            return granted;
        }
    }
    return EAccessList::Safe;
}

std::string FindAccessListWriter(int fd, uid_t owner) {
    if (cAccessListAttribute == nullptr) {
        return "";
    }
    // Far more entries than any list holds; a longer one is left unnamed.
    unsigned char list[cHeaderBytes + 64 * cEntryBytes];
    const ssize_t size = CurrentSystem().ReadAttribute(fd, cAccessListAttribute, list, sizeof list);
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

}  // namespace platform
}  // namespace yel
