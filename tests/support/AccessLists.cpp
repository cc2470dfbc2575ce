#include "tests/support/AccessLists.h"

#if defined(__APPLE__)
#include <membership.h>
#include <sys/acl.h>
#include <uuid/uuid.h>
#endif

#include <cerrno>

#include "tests/support/ExtendedAttributes.h"

namespace testkit {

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
    return SetAttribute(path, "system.posix_acl_access", PosixAccessList(user, 6));
}
#else
bool GrantWriteThroughAccessList(const std::string&, uid_t) {
    errno = ENOTSUP;
    return false;
}
#endif

#if defined(__APPLE__)
std::string AccessListGranteeOf(uid_t user) {
    uuid_t uuid = {};
    char text[37] = {};
    if (mbr_uid_to_uuid(user, uuid) != 0) {
        return "";
    }
    uuid_unparse_upper(uuid, text);
    return std::string("the user or group ") + text;
}
#else
std::string AccessListGranteeOf(uid_t) { return ""; }
#endif

}  // namespace testkit
