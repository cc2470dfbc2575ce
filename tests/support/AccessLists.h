// Access control lists given to a file around the code under test: the one place of each
// system's ACL calls in the test kit (a Linux ACL is the extended attribute
// system.posix_acl_access, macOS's a list of its own).
#pragma once

#include <sys/types.h>

#include <string>

namespace testkit {

/// Gives the file at `path` an access control list that lets `user` write it: on Linux
/// PosixAccessList(user, 6) (ExtendedAttributes.h), on macOS an entry that allows `user`
/// writing and appending. False, with errno telling why, where the file system takes no
/// such list.
bool GrantWriteThroughAccessList(const std::string& path, uid_t user);

/// How the tool names the user `user` when an entry of a macOS access control list grants
/// it too much: by the UUID the entry holds, "the user or group 01234567-...". Empty
/// elsewhere, where the entries are not read apart from the mode.
std::string AccessListGranteeOf(uid_t user);

}  // namespace testkit
