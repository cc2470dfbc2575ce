#include "tests/support/AccessLists.h"

#if defined(__APPLE__)
#include <membership.h>
#include <sys/acl.h>
#endif

#include <cerrno>
#include <cstddef>
#include <cstdint>

#include "tests/support/ExtendedAttributes.h"

namespace testkit {

std::string PosixAccessAcl(uid_t user) {
    // The tags of the entries (owner, named user, owning group, mask, others), their rights
    // and their ids, where only the named user's counts.
    const std::uint16_t entries[][2] = {{0x01, 6}, {0x02, 6}, {0x04, 4}, {0x10, 6}, {0x20, 4}};
    const std::uint32_t ids[] = {0xFFFFFFFFu, static_cast<std::uint32_t>(user), 0xFFFFFFFFu, 0xFFFFFFFFu,
                                 0xFFFFFFFFu};
    std::string acl;
    const std::uint32_t version = 2;
    acl.append(reinterpret_cast<const char*>(&version), sizeof version);
    for (std::size_t index = 0; index < sizeof ids / sizeof ids[0]; ++index) {
        acl.append(reinterpret_cast<const char*>(entries[index]), sizeof entries[index]);
        acl.append(reinterpret_cast<const char*>(&ids[index]), sizeof ids[index]);
    }
    return acl;
}

#if defined(__APPLE__)
bool GrantWriteThroughAccessList(const std::string& path, uid_t user) {
    acl_t list = acl_init(1);
    acl_entry_t entry;
    acl_permset_t permissions;
    uuid_t uuid;
    const bool made =
        list != nullptr && acl_create_entry(&list, &entry) == 0 &&
        acl_set_tag_type(entry, ACL_EXTENDED_ALLOW) == 0 && mbr_uid_to_uuid(user, uuid) == 0 &&
        acl_set_qualifier(entry, uuid) == 0 && acl_get_permset(entry, &permissions) == 0 &&
        acl_add_perm(permissions, ACL_WRITE_DATA) == 0 && acl_add_perm(permissions, ACL_APPEND_DATA) == 0 &&
        acl_set_permset(entry, permissions) == 0 && acl_set_file(path.c_str(), ACL_TYPE_EXTENDED, list) == 0;
    const int error = errno;
    if (list != nullptr) {
        acl_free(list);
    }
    errno = error;
    return made;
}
#elif defined(__linux__)
bool GrantWriteThroughAccessList(const std::string& path, uid_t user) {
    return SetAttribute(path, "system.posix_acl_access", PosixAccessAcl(user));
}
#else
bool GrantWriteThroughAccessList(const std::string&, uid_t) {
    errno = ENOTSUP;
    return false;
}
#endif

}  // namespace testkit
