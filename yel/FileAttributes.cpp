#include "yel/FileAttributes.h"

#include <unistd.h>
#if defined(__APPLE__)
#include <copyfile.h>
#include <sys/acl.h>
#elif defined(__linux__)
#include <sys/xattr.h>
#endif

#include <cerrno>
#include <cstring>
#include <string>

#include "yel/SystemError.h"

namespace yel {

namespace {

// A refusal of the right to give something, as opposed to a failure of the system.
EKeepResult Refusal() {
    const int error = LastError();
    // ENOTSUP and EOPNOTSUPP are one value on Linux but two on macOS.
    const bool unsupported = error == ENOTSUP || error == EOPNOTSUPP;  // NOLINT(misc-redundant-expression)
    return error == EPERM || error == EACCES || unsupported ? EKeepResult::CannotKeep : EKeepResult::Failed;
}

#if defined(__linux__)
// How often a list or a value that grows between measuring and reading it is read anew.
const int cMaxRereads = 8;

// The bytes that `read` gives for a buffer as large as it says it needs (size 0 asks for
// the size); false when it fails, with errno telling why.
template <typename Read>
bool ReadSized(Read read, std::string& bytes) {
    for (int attempt = 0; attempt < cMaxRereads; ++attempt) {
        ssize_t got = read(nullptr, 0);
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            got = read(bytes.empty() ? nullptr : &bytes[0], bytes.size());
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

const char cAccessAcl[] = "system.posix_acl_access";

// Whether the list of attribute names `names` (each ended by a zero byte) holds `name`.
bool ListsName(const std::string& names, const char* name) {
    for (std::size_t begin = 0; begin < names.size(); begin += std::strlen(names.c_str() + begin) + 1) {
        if (std::strcmp(names.c_str() + begin, name) == 0) {
            return true;
        }
    }
    return false;
}

// The ACL is an extended attribute here ("system.posix_acl_access"), so both go together.
// A copy made in a directory with a default ACL has inherited an access ACL; where the
// original has none, the copy must not have one either.
EKeepResult CopyExtendedAttributes(int original, int copy) {
    std::string names;
    if (!ReadSized([original](char* list, std::size_t size) { return flistxattr(original, list, size); },
                   names)) {
        // A file system without extended attributes has none to keep.
        return LastError() == ENOTSUP ? EKeepResult::Kept : EKeepResult::Failed;
    }
    for (std::size_t begin = 0; begin < names.size();) {
        const std::string name = names.c_str() + begin;
        begin += name.size() + 1;
        std::string value;
        if (!ReadSized(
                [original, &name](char* data, std::size_t size) {
                    return fgetxattr(original, name.c_str(), data, size);
                },
                value)) {
            // One removed since the list was read is no longer the file's.
            if (LastError() == ENODATA) {
                continue;
            }
            return EKeepResult::Failed;
        }
        if (fsetxattr(copy, name.c_str(), value.data(), value.size(), 0) != 0) {
            return Refusal();
        }
    }
    if (!ListsName(names, cAccessAcl) && fremovexattr(copy, cAccessAcl) != 0 && LastError() != ENODATA &&
        LastError() != ENOTSUP) {
        return Refusal();
    }
    return EKeepResult::Kept;
}
#elif defined(__APPLE__)
// Extended attributes and the access ACL, never the mode or owners (set apart, in order).
// A copy made in a directory with inherited entries has an ACL of its own; where the
// original has none, it gets an empty one.
EKeepResult CopyExtendedAttributes(int original, int copy) {
    if (fcopyfile(original, copy, nullptr, COPYFILE_ACL | COPYFILE_XATTR) != 0) {
        return Refusal();
    }
    acl_t originalAcl = acl_get_fd_np(original, ACL_TYPE_EXTENDED);
    if (originalAcl != nullptr) {
        acl_free(originalAcl);
        return EKeepResult::Kept;
    }
    acl_t none = acl_init(0);
    if (none == nullptr) {
        return EKeepResult::Failed;
    }
    const bool cleared = acl_set_fd_np(copy, none, ACL_TYPE_EXTENDED) == 0;
    acl_free(none);
    return cleared ? EKeepResult::Kept : Refusal();
}
#else
EKeepResult CopyExtendedAttributes(int, int) { return EKeepResult::Kept; }
#endif

}  // namespace

EKeepResult KeepAttributes(int original, const struct stat& status, int copy) {
    if (fchown(copy, status.st_uid, status.st_gid) != 0) {
        return Refusal();
    }
    // After the owners, since a change of owner drops some attributes (file capabilities);
    // the caller has written the content already, since a write drops them too.
    const EKeepResult attributes = CopyExtendedAttributes(original, copy);
    if (attributes != EKeepResult::Kept) {
        return attributes;
    }
    // Last, since a change of owner clears the set-user-ID and set-group-ID bits.
    return fchmod(copy, status.st_mode & 07777) == 0 ? EKeepResult::Kept : Refusal();
}

}  // namespace yel
