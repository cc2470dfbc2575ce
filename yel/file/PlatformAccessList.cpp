// The platform interface's verdict on an access control list, which on macOS can give others
// rights over a file or directory that its mode does not show: the rules over the entries
// that the seam reads (System.h), the same code on every system; and on Linux the entry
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

const unsigned cWriting = cWriteOrAddFile | cAppendOrAddSubdirectory;
const unsigned cEntryChanges = cWriting | cDeleteChild;
const unsigned cControl = cWriteSecurity | cChangeOwner;

// Whom an entry names, as a failure's words show it.
std::string Describe(const AccessEntry& entry) {
    return entry.grantee.empty() ? "a user or group that the system cannot name" : entry.grantee;
}

// What one entry grants, to anyone but root and the trusted user, that matters for `target`;
// an entry that cannot be read may grant anything, whomever it names.
EAccessList WhatEntryGrants(const AccessEntry& entry, EAccessTarget target) {
    if (entry.unreadable) {
        return EAccessList::Unreadable;
    }
    if (!entry.allows || entry.namesRoot || entry.namesTrustedUser) {
        return EAccessList::Safe;
    }
    // An entry that is only inherited is left out of the checks on what carries it.
    if (!entry.inheritOnly) {
        const unsigned changes = target == EAccessTarget::File ? cWriting : cEntryChanges;
        if ((entry.rights & changes) != 0) {
            return target == EAccessTarget::File ? EAccessList::GrantsWriting
                                                 : EAccessList::GrantsEntryChanges;
        }
        if ((entry.rights & cControl) != 0) {
            return EAccessList::GrantsControl;
        }
    }
    // The system gives an inherited entry to root's new file as it makes it, before anything
    // can take it away, and ahead of the creation mode.
    const bool inherited = entry.inheritedByFiles || entry.inheritedByDirectories;
    if (target == EAccessTarget::DirectoryForNewFiles && inherited &&
        (entry.rights & (cWriting | cControl)) != 0) {
        return EAccessList::GrantsToNewFiles;
    }
    return EAccessList::Safe;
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

EAccessList CheckAccessList(int fd, uid_t user, EAccessTarget target, std::string* grantee) {
    AccessList list;
    if (CurrentSystem().ReadAccessList(fd, user, list) != 0) {
        // No list, or a volume that cannot hold one, grants nothing beyond the mode.
        const int error = LastError();
        // ENOTSUP and EOPNOTSUPP are one value on Linux but two on macOS.
        const bool unsupported =
            error == ENOTSUP || error == EOPNOTSUPP;  // NOLINT(misc-redundant-expression)
        return error == ENOENT || unsupported ? EAccessList::Safe : EAccessList::Unreadable;
    }
    return JudgeAccessList(list, target, grantee);
}

EAccessList JudgeAccessList(const AccessList& list, EAccessTarget target, std::string* grantee) {
    for (const AccessEntry& entry : list.entries) {
        const EAccessList granted = WhatEntryGrants(entry, target);
        if (granted == EAccessList::Unreadable) {
            return granted;
        }
        if (granted != EAccessList::Safe) {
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
