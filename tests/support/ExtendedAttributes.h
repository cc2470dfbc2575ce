// Extended attributes of a file named by its path, set and read around the code under test:
// the one place of the system's calls, whose argument lists differ from system to system.
#pragma once

#include <cstdint>
#include <string>

namespace testkit {

/// Sets the attribute `name` of the file at `path` (links followed) to `value`; false, with
/// errno telling why, when the file system or the rights refuse it.
bool SetAttribute(const std::string& path, const std::string& name, const std::string& value);
/// The value of the attribute `name` of the file at `path`; empty when it has none or it
/// cannot be read.
std::string AttributeOf(const std::string& path, const std::string& name);
/// An access ACL in the form Linux stores as the attribute "system.posix_acl_access": the
/// owner rw, `user` `rights` (the bits 4, 2, 1 of read, write, search), the owning group r,
/// the mask r and `rights` (which the mode's group bits show), others r.
std::string PosixAccessList(std::uint32_t user, std::uint16_t rights);
/// The name of an attribute that only a privileged process may set, for the cases of what
/// an ordinary user cannot keep; empty where every name is the file owner's to set (macOS).
std::string PrivilegedAttributeName();

}  // namespace testkit
