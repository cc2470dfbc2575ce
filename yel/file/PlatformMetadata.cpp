// The platform interface's keeping of a file's security metadata: owners, extended
// attributes, the access control list and the mode, given to the copy that replaces a file.
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "yel/file/Platform.h"
#include "yel/file/System.h"
#include "yel/file/SystemError.h"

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

// Which part of the metadata the attribute `name` is: the ACL, where the ACL is an attribute.
EMetadata PartOf(const std::string& name) {
    return cAccessListAttribute != nullptr && name == cAccessListAttribute ? EMetadata::AccessList
                                                                           : EMetadata::ExtendedAttributes;
}

// How often a list or a value that grows between measuring and reading it is read anew.
const int cMaxRereads = 8;

// The bytes that `reading` gives for a buffer as large as it says it needs (size 0 asks
// for the size); false when it fails, with errno telling why.
template <typename Read>
bool ReadSized(Read reading, std::string& bytes) {
    for (int attempt = 0; attempt < cMaxRereads; ++attempt) {
        ssize_t got = reading(nullptr, 0);
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            got = reading(bytes.empty() ? nullptr : &bytes[0], bytes.size());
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
MetadataKept CopyAttributes(System& system, int original, int copy, std::string& names) {
    if (!ReadSized([&system, original](
                       char* list, std::size_t size) { return system.ListAttributes(original, list, size); },
                   names)) {
        return LastError() == ENOTSUP ? MetadataKept{EKeepResult::Kept, EMetadata::None}
                                      : MetadataKept{EKeepResult::Failed, EMetadata::ExtendedAttributes};
    }
    for (std::size_t begin = 0; begin < names.size();) {
        const std::string name = names.c_str() + begin;
        begin += name.size() + 1;
        std::string value;
        if (!ReadSized(
                [&system, original, &name](char* data, std::size_t size) {
                    return system.ReadAttribute(original, name.c_str(), data, size);
                },
                value)) {
            // One removed since the list was read is no longer the file's.
            if (LastError() == cNoAttribute) {
                continue;
            }
            return {EKeepResult::Failed, PartOf(name)};
        }
        if (system.WriteAttribute(copy, name.c_str(), value.data(), value.size()) != 0) {
            return {Refusal(), PartOf(name)};
        }
    }
    return {EKeepResult::Kept, EMetadata::None};
}

// Whether the list of attribute names `names` (each ended by a zero byte) holds `name`.
bool ListsName(const std::string& names, const char* name) {
    for (std::size_t begin = 0; begin < names.size(); begin += std::strlen(names.c_str() + begin) + 1) {
        if (std::strcmp(names.c_str() + begin, name) == 0) {
            return true;
        }
    }
    return false;
}

// The text of the ACL of `fd`, with the list itself in `list`; empty when it has none or
// one without entries; nothing when it cannot be read.
std::optional<std::string> AccessListText(System& system, int fd, AccessList& list) {
    if (system.ReadAccessList(fd, list) != 0) {
        list = AccessList();
        return LastError() == ENOENT ? std::optional<std::string>("") : std::nullopt;
    }
    return list.text;
}

// Gives `copy` the ACL of `original`, or an empty one in place of what it inherited where
// the original has none, then reads it back: a file system may take an ACL and keep less.
EKeepResult CopyAccessList(System& system, int original, int copy) {
    AccessList originals, inherited, kept;
    const std::optional<std::string> wanted = AccessListText(system, original, originals);
    const std::optional<std::string> had = AccessListText(system, copy, inherited);
    if (!wanted || !had) {
        return EKeepResult::Failed;
    }
    if (*wanted == *had) {
        return EKeepResult::Kept;
    }
    if (system.WriteAccessList(copy, wanted->empty() ? AccessList() : originals) != 0) {
        return Refusal();
    }
    const std::optional<std::string> now = AccessListText(system, copy, kept);
    if (!now) {
        return EKeepResult::Failed;
    }
    return *now == *wanted ? EKeepResult::Kept : EKeepResult::CannotKeep;
}

// The attributes, then the ACL. Where the ACL is an attribute, both went together, and a
// copy made in a directory with a default ACL has inherited an access ACL: where the
// original has none, the copy must not have one either. Where it is not, it is copied on
// its own.
MetadataKept CopyAttributesAndAccessList(System& system, int original, int copy) {
    std::string names;
    const MetadataKept attributes = CopyAttributes(system, original, copy, names);
    if (attributes.result != EKeepResult::Kept) {
        return attributes;
    }
    if (cAccessListAttribute != nullptr) {
        if (!ListsName(names, cAccessListAttribute) &&
            system.RemoveAttribute(copy, cAccessListAttribute) != 0 && LastError() != cNoAttribute &&
            LastError() != ENOTSUP) {
            return {Refusal(), EMetadata::AccessList};
        }
        return {EKeepResult::Kept, EMetadata::None};
    }
    const EKeepResult list = CopyAccessList(system, original, copy);
    return {list, list == EKeepResult::Kept ? EMetadata::None : EMetadata::AccessList};
}

}  // namespace

MetadataKept KeepSecurityMetadata(int original, const struct stat& status, int copy) {
    System& system = CurrentSystem();
    if (system.ChangeOwner(copy, status.st_uid, status.st_gid) != 0) {
        return {Refusal(), EMetadata::Owner};
    }
    // After the owners, since a change of owner drops some attributes (file capabilities);
    // the caller has written the content already, since a write drops them too.
    const MetadataKept attributes = CopyAttributesAndAccessList(system, original, copy);
    if (attributes.result != EKeepResult::Kept) {
        return attributes;
    }
    // Last, since a change of owner clears the set-user-ID and set-group-ID bits.
    if (system.ChangeMode(copy, status.st_mode & 07777) != 0) {
        return {Refusal(), EMetadata::Mode};
    }
    return {EKeepResult::Kept, EMetadata::None};
}

}  // namespace platform
}  // namespace yel
