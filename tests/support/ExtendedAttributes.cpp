#include "tests/support/ExtendedAttributes.h"

#include <sys/types.h>
#include <sys/xattr.h>

namespace testkit {

namespace {

// macOS takes a position (for resource forks only) and options besides Linux's arguments.
#if defined(__APPLE__)
const char cPrivilegedName[] = "";
ssize_t GetAttribute(const char* path, const char* name, void* value, std::size_t size) {
    return getxattr(path, name, value, size, 0, 0);
}
int PutAttribute(const char* path, const char* name, const void* value, std::size_t size) {
    return setxattr(path, name, value, size, 0, 0);
}
#else
// Linux keeps the security namespace to processes with CAP_SYS_ADMIN.
const char cPrivilegedName[] = "security.harlowmere-test";
ssize_t GetAttribute(const char* path, const char* name, void* value, std::size_t size) {
    return getxattr(path, name, value, size);
}
int PutAttribute(const char* path, const char* name, const void* value, std::size_t size) {
    return setxattr(path, name, value, size, 0);
}
#endif

}  // namespace

bool SetAttribute(const std::string& path, const std::string& name, const std::string& value) {
    return PutAttribute(path.c_str(), name.c_str(), value.data(), value.size()) == 0;
}

std::string AttributeOf(const std::string& path, const std::string& name) {
    // Measured first, read then; a value that grew in between reads as none.
    const ssize_t need = GetAttribute(path.c_str(), name.c_str(), nullptr, 0);
    if (need <= 0) {
        return std::string();
    }
    std::string value(static_cast<std::size_t>(need), '\0');
    const ssize_t got = GetAttribute(path.c_str(), name.c_str(), &value[0], value.size());
    return got < 0 ? std::string() : value.substr(0, static_cast<std::size_t>(got));
}

std::string PosixAccessList(std::uint32_t user, std::uint16_t rights) {
    const std::uint16_t entries[][2] = {
        {0x01, 6}, {0x02, rights}, {0x04, 4}, {0x10, static_cast<std::uint16_t>(rights | 4)}, {0x20, 4}};
    const std::uint32_t ids[] = {0xFFFFFFFFu, user, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    std::string acl;
    const std::uint32_t version = 2;
    acl.append(reinterpret_cast<const char*>(&version), sizeof version);
    for (std::size_t index = 0; index < 5; ++index) {
        acl.append(reinterpret_cast<const char*>(entries[index]), sizeof entries[index]);
        acl.append(reinterpret_cast<const char*>(&ids[index]), sizeof ids[index]);
    }
    return acl;
}

std::string PrivilegedAttributeName() { return cPrivilegedName; }

}  // namespace testkit
