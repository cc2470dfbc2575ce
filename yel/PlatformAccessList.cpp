// The platform interface's verdict on an access control list, which on macOS can give others
// rights over a file or directory that its mode does not show: the rules over plain entries,
// and macOS's entries read into them.
#include "yel/PlatformAccessList.h"

#if defined(__APPLE__)
#include <membership.h>
#include <sys/acl.h>
#include <uuid/uuid.h>
#endif

#include <cerrno>
#include <cstddef>
#include <optional>
#include <utility>

#include "yel/PlatformFault.h"
#include "yel/SystemError.h"

namespace yel {
namespace platform {

namespace {

const unsigned cEntryChanges = cRightWrite | cRightAppend | cRightDeleteChild;
const unsigned cControl = cRightWriteSecurity | cRightChangeOwner;
const unsigned cWriting = cRightWrite | cRightAppend;

// What one entry grants, to anyone, that matters for `target`.
EAccessList WhatEntryGrants(const AccessEntry& entry, EAccessTarget target) {
    if (!entry.allows || entry.namesRoot || entry.namesTrustedUser) {
        return EAccessList::Safe;
    }
    // An entry that is only inherited is left out of the checks on what carries it.
    if ((entry.inheritance & cOnlyInherited) == 0) {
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
    const bool inherited = (entry.inheritance & (cInheritedByFiles | cInheritedByDirectories)) != 0;
    if (target == EAccessTarget::DirectoryForNewFiles && inherited &&
        (entry.rights & (cWriting | cControl)) != 0) {
        return EAccessList::GrantsToNewFiles;
    }
    return EAccessList::Safe;
}

}  // namespace

EAccessList JudgeAccessList(const std::vector<AccessEntry>& entries, EAccessTarget target) {
    for (const AccessEntry& entry : entries) {
        const EAccessList granted = WhatEntryGrants(entry, target);
        if (granted != EAccessList::Safe) {
            return granted;
        }
    }
    return EAccessList::Safe;
}

#if defined(__APPLE__)

namespace {

// The UUIDs of root and the trusted user, which ACL entries name; one that cannot be had is
// nobody's, so that an entry naming it counts as someone else's. UUIDs are compared, never
// mapped back to an id: for a UUID it does not know, mbr_uuid_to_id makes one up.
class TrustedUsers {
public:
    explicit TrustedUsers(uid_t user)
        : haveRoot_(mbr_uid_to_uuid(0, root_) == 0), haveUser_(mbr_uid_to_uuid(user, user_) == 0) {}

    bool IsRoot(const void* qualifier) const { return haveRoot_ && Same(qualifier, root_); }
    bool IsUser(const void* qualifier) const { return haveUser_ && Same(qualifier, user_); }

private:
    static bool Same(const void* qualifier, const uuid_t uuid) {
        return qualifier != nullptr && uuid_compare(static_cast<const unsigned char*>(qualifier), uuid) == 0;
    }

    uuid_t root_ = {};
    uuid_t user_ = {};
    bool haveRoot_;
    bool haveUser_;
};

// The bits of `ours` whose system value `has` finds in `set`; nothing when one cannot be
// told (acl_get_perm_np and acl_get_flag_np answer 1, 0, or -1).
template <typename Set, typename Value, std::size_t N>
std::optional<unsigned> BitsOf(Set set, int (*has)(Set, Value), const std::pair<Value, unsigned> (&ours)[N]) {
    unsigned bits = 0;
    for (const auto& bit : ours) {
        const int found = has(set, bit.first);
        if (found < 0) {
            return std::nullopt;
        }
        bits |= found != 0 ? bit.second : 0;
    }
    return bits;
}

const std::pair<acl_perm_t, unsigned> cRights[] = {
    // ACL_ADD_FILE and ACL_ADD_SUBDIRECTORY, on a directory.
    {ACL_WRITE_DATA, cRightWrite},         {ACL_APPEND_DATA, cRightAppend},
    {ACL_DELETE_CHILD, cRightDeleteChild}, {ACL_WRITE_SECURITY, cRightWriteSecurity},
    {ACL_CHANGE_OWNER, cRightChangeOwner},
};
const std::pair<acl_flag_t, unsigned> cInheritance[] = {
    {ACL_ENTRY_FILE_INHERIT, cInheritedByFiles},
    {ACL_ENTRY_DIRECTORY_INHERIT, cInheritedByDirectories},
    {ACL_ENTRY_ONLY_INHERIT, cOnlyInherited},
};

// One entry as the rules take it; nothing when a part of it cannot be read. A qualifier that
// cannot be read names someone else.
std::optional<AccessEntry> ReadEntry(acl_entry_t entry, const TrustedUsers& trusted) {
    acl_tag_t tag;
    acl_flagset_t flags;
    acl_permset_t permissions;
    if (acl_get_tag_type(entry, &tag) != 0 || acl_get_flagset_np(entry, &flags) != 0 ||
        acl_get_permset(entry, &permissions) != 0) {
        return std::nullopt;
    }
    const std::optional<unsigned> rights = BitsOf(permissions, acl_get_perm_np, cRights);
    const std::optional<unsigned> inheritance = BitsOf(flags, acl_get_flag_np, cInheritance);
    if (!rights || !inheritance) {
        return std::nullopt;
    }
    AccessEntry read;
    read.allows = tag == ACL_EXTENDED_ALLOW;
    read.rights = *rights;
    read.inheritance = *inheritance;
    if (read.allows) {
        void* const qualifier = acl_get_qualifier(entry);
        read.namesRoot = trusted.IsRoot(qualifier);
        read.namesTrustedUser = trusted.IsUser(qualifier);
        if (qualifier != nullptr) {
            acl_free(qualifier);
        }
    }
    return read;
}

// Every entry of `list`; nothing when one cannot be read.
std::optional<std::vector<AccessEntry>> EntriesOf(acl_t list, uid_t user) {
    const TrustedUsers trusted(user);
    std::vector<AccessEntry> entries;
    acl_entry_t entry;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(list, which, &entry) == 0; which = ACL_NEXT_ENTRY) {
        const std::optional<AccessEntry> read = ReadEntry(entry, trusted);
        if (!read) {
            return std::nullopt;
        }
        entries.push_back(*read);
    }
    return entries;
}

}  // namespace

EAccessList CheckAccessList(int fd, uid_t user, EAccessTarget target) {
    const acl_t list = Fails(ECall::ReadAccessList) ? nullptr : acl_get_fd_np(fd, ACL_TYPE_EXTENDED);
    if (list == nullptr) {
        // No list, or a volume that cannot hold one, grants nothing beyond the mode.
        const int error = LastError();
        return error == ENOENT || error == ENOTSUP || error == EOPNOTSUPP ? EAccessList::Safe
                                                                          : EAccessList::Unreadable;
    }
    const std::optional<std::vector<AccessEntry>> entries = EntriesOf(list, user);
    acl_free(list);
    return entries ? JudgeAccessList(*entries, target) : EAccessList::Unreadable;
}

#else

EAccessList CheckAccessList(int, uid_t, EAccessTarget) { return EAccessList::Safe; }

#endif

}  // namespace platform
}  // namespace yel
