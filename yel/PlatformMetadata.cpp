// The platform interface's keeping of a file's security metadata: owners, extended
// attributes, the access control list and the mode, given to the copy that replaces a file.
#include <unistd.h>
#if defined(__APPLE__) || defined(__linux__)
#include <sys/xattr.h>
#endif
#if defined(__APPLE__)
#include <sys/acl.h>
#endif

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "yel/Platform.h"
#include "yel/PlatformFault.h"
#include "yel/SystemError.h"

namespace yel {
namespace platform {

namespace {

// A refusal of the right to give something, as opposed to a failure of the system.
EKeepResult Refusal() {
    const int error = LastError();
    // ENOTSUP and EOPNOTSUPP are one value on Linux but two on macOS.
    const bool unsupported = error == ENOTSUP || error == EOPNOTSUPP;  // NOLINT(misc-redundant-expression)
    return error == EPERM || error == EACCES || unsupported ? EKeepResult::CannotKeep : EKeepResult::Failed;
}

// The extended attribute calls, whose argument lists differ: macOS's take a position (for
// the resource fork alone) and options, both 0 here, so that a compressed file's own
// attribute is not copied onto the uncompressed copy.
#if defined(__APPLE__)
// An attribute removed since the list was read.
const int cNoAttribute = ENOATTR;
ssize_t ListAttributes(int fd, char* names, std::size_t size) { return flistxattr(fd, names, size, 0); }
ssize_t ReadAttribute(int fd, const char* name, char* value, std::size_t size) {
    return fgetxattr(fd, name, value, size, 0, 0);
}
int WriteAttribute(int fd, const char* name, const std::string& value) {
    return fsetxattr(fd, name, value.data(), value.size(), 0, 0);
}
// The ACL is not among the attributes here.
EMetadata PartOf(const std::string&) { return EMetadata::ExtendedAttributes; }
#elif defined(__linux__)
const int cNoAttribute = ENODATA;
ssize_t ListAttributes(int fd, char* names, std::size_t size) { return flistxattr(fd, names, size); }
ssize_t ReadAttribute(int fd, const char* name, char* value, std::size_t size) {
    return fgetxattr(fd, name, value, size);
}
int WriteAttribute(int fd, const char* name, const std::string& value) {
    return fsetxattr(fd, name, value.data(), value.size(), 0);
}
const char cAccessAcl[] = "system.posix_acl_access";
// The ACL is one of the attributes here.
EMetadata PartOf(const std::string& name) {
    return name == cAccessAcl ? EMetadata::AccessList : EMetadata::ExtendedAttributes;
}
#endif

#if defined(__APPLE__) || defined(__linux__)
// How often a list or a value that grows between measuring and reading it is read anew.
const int cMaxRereads = 8;

// The bytes that `read` gives for a buffer as large as it says it needs (size 0 asks for
// the size); false when it fails, with errno telling why.
template <typename Read>
bool ReadSized(ECall call, Read read, std::string& bytes) {
    for (int attempt = 0; attempt < cMaxRereads; ++attempt) {
        ssize_t got = Fails(call) ? -1 : read(nullptr, 0);
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            got = Fails(call) ? -1 : read(bytes.empty() ? nullptr : &bytes[0], bytes.size());
        }
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (LastError() != ERANGE) {
            return false;
        }
    }
    return false;
}

// Every extended attribute of `original`, given to `copy` with each result checked; the
// names of the original go to `names`. A file system without them has none to keep.
MetadataKept CopyAttributes(int original, int copy, std::string& names) {
    if (!ReadSized(
            ECall::ListAttributes,
            [original](char* list, std::size_t size) { return ListAttributes(original, list, size); },
            names)) {
        return LastError() == ENOTSUP ? MetadataKept{EKeepResult::Kept, EMetadata::None}
                                      : MetadataKept{EKeepResult::Failed, EMetadata::ExtendedAttributes};
    }
    for (std::size_t begin = 0; begin < names.size();) {
        const std::string name = names.c_str() + begin;
        begin += name.size() + 1;
        std::string value;
        if (!ReadSized(
                ECall::ReadAttribute,
                [original, &name](char* data, std::size_t size) {
                    return ReadAttribute(original, name.c_str(), data, size);
                },
                value)) {
            // One removed since the list was read is no longer the file's.
            if (LastError() == cNoAttribute) {
                continue;
            }
            return {EKeepResult::Failed, PartOf(name)};
        }
        if (Fails(ECall::WriteAttribute) || WriteAttribute(copy, name.c_str(), value) != 0) {
            return {Refusal(), PartOf(name)};
        }
    }
    return {EKeepResult::Kept, EMetadata::None};
}
#endif

#if defined(__linux__)
// Whether the list of attribute names `names` (each ended by a zero byte) holds `name`.
bool ListsName(const std::string& names, const char* name) {
    for (std::size_t begin = 0; begin < names.size(); begin += std::strlen(names.c_str() + begin) + 1) {
        if (std::strcmp(names.c_str() + begin, name) == 0) {
            return true;
        }
    }
    return false;
}

// The ACL is an extended attribute here, so both go together. A copy made in a directory
// with a default ACL has inherited an access ACL; where the original has none, the copy
// must not have one either.
MetadataKept CopyAttributesAndAccessList(int original, int copy) {
    std::string names;
    const MetadataKept attributes = CopyAttributes(original, copy, names);
    if (attributes.result != EKeepResult::Kept) {
        return attributes;
    }
    if (!ListsName(names, cAccessAcl) &&
        (Fails(ECall::RemoveAttribute) || fremovexattr(copy, cAccessAcl) != 0) && LastError() != ENODATA &&
        LastError() != ENOTSUP) {
        return {Refusal(), EMetadata::AccessList};
    }
    return {EKeepResult::Kept, EMetadata::None};
}
#elif defined(__APPLE__)
// The ACL of `fd`: null with errno ENOENT when it has none.
acl_t ReadAccessList(int fd) {
    return Fails(ECall::ReadAccessList) ? nullptr : acl_get_fd_np(fd, ACL_TYPE_EXTENDED);
}

// The text of the ACL of `fd`, empty when it has none or one without entries; nothing when
// it cannot be read.
std::optional<std::string> AccessListText(int fd) {
    const acl_t list = ReadAccessList(fd);
    if (list == nullptr) {
        return LastError() == ENOENT ? std::optional<std::string>("") : std::nullopt;
    }
    acl_entry_t entry;
    std::optional<std::string> text;
    if (acl_get_entry(list, ACL_FIRST_ENTRY, &entry) != 0) {
        text = "";
    } else if (char* const written = acl_to_text(list, nullptr)) {
        text = written;
        acl_free(written);
    }
    acl_free(list);
    return text;
}

// Gives `copy` the ACL of `original`, or an empty one in place of what it inherited where
// the original has none, then reads it back: a file system may take an ACL and keep less.
EKeepResult CopyAccessList(int original, int copy) {
    const std::optional<std::string> wanted = AccessListText(original);
    const std::optional<std::string> inherited = AccessListText(copy);
    if (!wanted || !inherited) {
        return EKeepResult::Failed;
    }
    if (*wanted == *inherited) {
        return EKeepResult::Kept;
    }
    const acl_t list = wanted->empty() ? acl_init(0) : ReadAccessList(original);
    if (list == nullptr) {
        return EKeepResult::Failed;
    }
    const bool set = !Fails(ECall::WriteAccessList) && acl_set_fd_np(copy, list, ACL_TYPE_EXTENDED) == 0;
    const EKeepResult refusal = set ? EKeepResult::Kept : Refusal();
    acl_free(list);
    if (!set) {
        return refusal;
    }
    const std::optional<std::string> kept = AccessListText(copy);
    if (!kept) {
        return EKeepResult::Failed;
    }
    return *kept == *wanted ? EKeepResult::Kept : EKeepResult::CannotKeep;
}

// The ACL is no extended attribute here: copied on its own, after the attributes.
MetadataKept CopyAttributesAndAccessList(int original, int copy) {
    std::string names;
    const MetadataKept attributes = CopyAttributes(original, copy, names);
    if (attributes.result != EKeepResult::Kept) {
        return attributes;
    }
    const EKeepResult list = CopyAccessList(original, copy);
    return {list, list == EKeepResult::Kept ? EMetadata::None : EMetadata::AccessList};
}
#else
MetadataKept CopyAttributesAndAccessList(int, int) { return {EKeepResult::Kept, EMetadata::None}; }
#endif

}  // namespace

#if defined(__APPLE__)
EKeepResult KeepAccessListBeforeContent(int original, int copy) { return CopyAccessList(original, copy); }
#else
EKeepResult KeepAccessListBeforeContent(int, int) { return EKeepResult::Kept; }
#endif

MetadataKept KeepSecurityMetadata(int original, const struct stat& status, int copy) {
    if (Fails(ECall::ChangeOwner) || fchown(copy, status.st_uid, status.st_gid) != 0) {
        return {Refusal(), EMetadata::Owner};
    }
    // After the owners, since a change of owner drops some attributes (file capabilities);
    // the caller has written the content already, since a write drops them too.
    const MetadataKept attributes = CopyAttributesAndAccessList(original, copy);
    if (attributes.result != EKeepResult::Kept) {
        return attributes;
    }
    // Last, since a change of owner clears the set-user-ID and set-group-ID bits.
    if (Fails(ECall::ChangeMode) || fchmod(copy, status.st_mode & 07777) != 0) {
        return {Refusal(), EMetadata::Mode};
    }
    return {EKeepResult::Kept, EMetadata::None};
}

}  // namespace platform
}  // namespace yel
