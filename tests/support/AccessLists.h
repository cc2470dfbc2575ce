// Access control lists given to a file around the code under test: the one place of each
// system's ACL calls in the test kit (a Linux ACL is the extended attribute
// system.posix_acl_access, macOS's a list of its own).
#pragma once

#include <sys/types.h>

#include <string>

namespace testkit {

/// A Linux access ACL in its stored form (the value of system.posix_acl_access): the owner
/// rw, `user` rw, the owning group r, the mask rw (which the mode's group bits then show),
/// others r.
std::string PosixAccessAcl(uid_t user);

/// Gives the file at `path` an access control list that lets `user` write it: on Linux
/// PosixAccessAcl(user), on macOS an entry that allows `user` writing and appending. False,
/// with errno telling why, where the file system takes no such list.
bool GrantWriteThroughAccessList(const std::string& path, uid_t user);

}  // namespace testkit
