// The platform interface's verdict on a directory's access control list, which on macOS can
// give others rights over the directory that its mode does not show.
#include <cerrno>

#include "yel/Platform.h"
#include "yel/System.h"
#include "yel/SystemError.h"

namespace yel {
namespace platform {

namespace {

// Whether the entry names root or `user` itself; a group, or a name that cannot be told, is
// someone else.
bool NamesTrustedUser(const AccessEntry& entry, uid_t user) {
    return entry.namesUser && (entry.user == 0 || entry.user == user);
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

}  // namespace

EAccessList CheckDirectoryAccessList(int directory, uid_t user) {
    AccessList list;
    if (CurrentSystem().ReadAccessList(directory, list) != 0) {
        // No list, or a volume that cannot hold one, grants nothing beyond the mode.
        const int error = LastError();
        // ENOTSUP and EOPNOTSUPP are one value on Linux but two on macOS.
        const bool unsupported =
            error == ENOTSUP || error == EOPNOTSUPP;  // NOLINT(misc-redundant-expression)
        return error == ENOENT || unsupported ? EAccessList::Safe : EAccessList::Unreadable;
    }
    return JudgeDirectoryAccessList(list, user);
}

EAccessList JudgeDirectoryAccessList(const AccessList& list, uid_t user) {
    for (const AccessEntry& entry : list.entries) {
        const EAccessList granted = WhatEntryGrants(entry);
        if (granted != EAccessList::Safe &&
            (granted == EAccessList::Unreadable || !NamesTrustedUser(entry, user))) {
            return granted;
        }
    }
    return EAccessList::Safe;
}

}  // namespace platform
}  // namespace yel
