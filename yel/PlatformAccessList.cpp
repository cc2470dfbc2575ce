// The platform interface's verdict on an access control list, which on macOS can give others
// rights over a file or directory that its mode does not show: the rules over the entries
// that the seam reads (System.h), the same code on every system.
#include <cerrno>

#include "yel/Platform.h"
#include "yel/System.h"
#include "yel/SystemError.h"

namespace yel {
namespace platform {

namespace {

const unsigned cWriting = cWriteOrAddFile | cAppendOrAddSubdirectory;
const unsigned cEntryChanges = cWriting | cDeleteChild;
const unsigned cControl = cWriteSecurity | cChangeOwner;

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

}  // namespace

EAccessList CheckAccessList(int fd, uid_t user, EAccessTarget target) {
    AccessList list;
    if (CurrentSystem().ReadAccessList(fd, user, list) != 0) {
        // No list, or a volume that cannot hold one, grants nothing beyond the mode.
        const int error = LastError();
        // ENOTSUP and EOPNOTSUPP are one value on Linux but two on macOS.
        const bool unsupported =
            error == ENOTSUP || error == EOPNOTSUPP;  // NOLINT(misc-redundant-expression)
        return error == ENOENT || unsupported ? EAccessList::Safe : EAccessList::Unreadable;
    }
    return JudgeAccessList(list, target);
}

EAccessList JudgeAccessList(const AccessList& list, EAccessTarget target) {
    for (const AccessEntry& entry : list.entries) {
        const EAccessList granted = WhatEntryGrants(entry, target);
        if (granted != EAccessList::Safe) {
            return granted;
        }
    }
    return EAccessList::Safe;
}

}  // namespace platform
}  // namespace yel
