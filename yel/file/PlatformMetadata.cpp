// The platform interface's keeping of a file's security metadata: owners, extended
// attributes, the access control list, the file flags and the mode, given to the copy that
// replaces a file.
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "yel/file/Platform.h"
#include "yel/file/System.h"
#include "yel/file/SystemError.h"

namespace yel {
namespace platform {

namespace {

// Whether `error` says that the file system cannot do what was asked. ENOTSUP and EOPNOTSUPP
// are one value on Linux but two on macOS.
bool IsUnsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;  // NOLINT(misc-redundant-expression)
}

// A refusal of the right to give something, as opposed to a failure of the system.
EKeepResult Refusal() {
    const int error = LastError();
    return error == EPERM || error == EACCES || IsUnsupported(error) ? EKeepResult::CannotKeep
                                                                     : EKeepResult::Failed;
}

// Which part of the metadata the attribute `name` is: the ACL, where the ACL is an attribute.
EMetadata PartOf(const std::string& name) {
    return cAccessListAttribute != nullptr && name == cAccessListAttribute ? EMetadata::AccessList
                                                                           : EMetadata::ExtendedAttributes;
}

// How often a list or a value that grows between measuring and reading it is read anew.
const int cMaxRereads = 8;

// The bytes that `reading` gives for a buffer as large as it says it needs (size 0 asks
// for the size); false when it fails, with errno telling why. What needs no bytes is empty,
// and not read again.
template <typename Read>
bool ReadSized(Read reading, std::string& bytes) {
    for (int attempt = 0; attempt < cMaxRereads; ++attempt) {
        ssize_t got = reading(nullptr, 0);
        if (got > 0) {
            bytes.resize(static_cast<std::size_t>(got));
            got = reading(&bytes[0], bytes.size());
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

// Whether the attribute `name`, whose write to the copy failed with `error`, may be left out:
// the system refused it (as it refuses some that it manages itself, even to root) and says
// that a file saved in place of its original need not carry it. Any other answer than a
// plain no carries it, so that only a refusal of an attribute that may go is passed over.
bool MayLeaveOut(System& system, const std::string& name, int error) {
    const bool mayGo = (error == EPERM || error == EACCES) && system.CarriedOnSave(name.c_str()) == 0;
    RestoreLastError(error);
    return mayGo;
}

// Every extended attribute of `original`, given to `copy` with each result checked; the
// names of the original go to `names`. A file system without them has none to keep.
MetadataKept CopyAttributes(System& system, int original, int copy, std::string& names) {
    std::vector<std::string> leftOut;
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
            if (MayLeaveOut(system, name, LastError())) {
                leftOut.push_back(name);
                continue;
            }
            return {Refusal(), PartOf(name)};
        }
    }
    return {EKeepResult::Kept, EMetadata::None, leftOut};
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

// The text of the ACL of `fd` into `text`, with the list itself in `list`; empty when it has
// none, one without entries, or sits on a volume that holds none (acl_get(3) says EOPNOTSUPP;
// ENOTSUP, macOS's other "not supported", counts the same). EACCES, a list that the caller
// may not read, cannot be kept; any other error is a failure.
EKeepResult AccessListText(System& system, int fd, AccessList& list, std::string& text) {
    // The entries are not judged here, so whom they are told apart from does not matter.
    if (system.ReadAccessList(fd, 0, list) == 0) {
        text = list.text;
        return EKeepResult::Kept;
    }
    list = AccessList();
    text.clear();
    const int error = LastError();
    if (error == ENOENT || IsUnsupported(error)) {
        return EKeepResult::Kept;
    }
    return error == EACCES ? EKeepResult::CannotKeep : EKeepResult::Failed;
}

// Gives `copy` the ACL of `original`, or an empty one in place of what it inherited where
// the original has none, then reads it back: a file system may take an ACL and keep less.
// Where the system lists no rights apart from the mode, both lists read are empty.
EKeepResult CopyAccessList(System& system, int original, int copy) {
    AccessList originals, inherited, kept;
    std::string wanted, had, now;
    EKeepResult read = AccessListText(system, original, originals, wanted);
    if (read == EKeepResult::Kept) {
        read = AccessListText(system, copy, inherited, had);
    }
    if (read != EKeepResult::Kept || wanted == had) {
        return read;
    }
    if (system.WriteAccessList(copy, wanted.empty() ? AccessList() : originals) != 0) {
        return Refusal();
    }
    read = AccessListText(system, copy, kept, now);
    if (read != EKeepResult::Kept) {
        return read;
    }
    return now == wanted ? EKeepResult::Kept : EKeepResult::CannotKeep;
}

// The attributes, then the ACL. Where the ACL is an attribute, both went together, and a
// copy made in a directory with a default ACL has inherited an access ACL: where the
// original has none, the copy must not have one either. Then the list that the system keeps
// apart from the attributes is copied, which finds none where it keeps none.
MetadataKept CopyAttributesAndAccessList(System& system, int original, int copy) {
    std::string names;
    MetadataKept attributes = CopyAttributes(system, original, copy, names);
    if (attributes.result != EKeepResult::Kept) {
        return attributes;
    }
    if (cAccessListAttribute != nullptr && !ListsName(names, cAccessListAttribute) &&
        system.RemoveAttribute(copy, cAccessListAttribute) != 0 && LastError() != cNoAttribute &&
        LastError() != ENOTSUP) {
        return {Refusal(), EMetadata::AccessList};
    }
    const EKeepResult list = CopyAccessList(system, original, copy);
    if (list != EKeepResult::Kept) {
        return {list, EMetadata::AccessList};
    }
    return attributes;
}

// Gives `copy` the flags in `status` that a replacement keeps, in place of its own of those
// and beside its others. A refusal loses nothing where the copy has those of the original
// already (as where neither has any, on a volume that holds no flags).
EKeepResult CopyFileFlags(System& system, const struct stat& status, int copy) {
    // Where the system has no file flags, the copy has none to be read.
    struct stat copied = {};
    if (cKeptFileFlags != 0 && system.Status(copy, copied) != 0) {
        return EKeepResult::Failed;
    }
    const unsigned wanted = FileFlags(status) & cKeptFileFlags;
    const unsigned had = FileFlags(copied);
    if (system.ChangeFlags(copy, (had & ~cKeptFileFlags) | wanted) == 0) {
        return EKeepResult::Kept;
    }
    const EKeepResult refused = Refusal();
    return refused == EKeepResult::CannotKeep && (had & cKeptFileFlags) == wanted ? EKeepResult::Kept
                                                                                  : refused;
}

}  // namespace

MetadataKept KeepAccessListBeforeContent(int original, int copy) {
    // Where the ACL is an attribute, the creation mode masks what the copy inherited, and
    // the list goes with the other attributes after the content.
    if (cAccessListAttribute != nullptr) {
        return {EKeepResult::Kept, EMetadata::None};
    }
    const EKeepResult list = CopyAccessList(CurrentSystem(), original, copy);
    return {list, list == EKeepResult::Kept ? EMetadata::None : EMetadata::AccessList};
}

MetadataKept KeepSecurityMetadata(int original, const struct stat& status, int copy) {
    System& system = CurrentSystem();
    if (system.ChangeOwner(copy, status.st_uid, status.st_gid) != 0) {
        return {Refusal(), EMetadata::Owner};
    }
    // After the owners, since a change of owner drops some attributes (file capabilities);
    // the caller has written the content already, since a write drops them too.
    MetadataKept attributes = CopyAttributesAndAccessList(system, original, copy);
    if (attributes.result != EKeepResult::Kept) {
        return attributes;
    }
    // After the owners too, since only the owner or root may set them.
    const EKeepResult flags = CopyFileFlags(system, status, copy);
    if (flags != EKeepResult::Kept) {
        return {flags, EMetadata::Flags};
    }
    // Last, since a change of owner clears the set-user-ID and set-group-ID bits.
    if (system.ChangeMode(copy, status.st_mode & 07777) != 0) {
        return {Refusal(), EMetadata::Mode};
    }
    return attributes;
}

}  // namespace platform
}  // namespace yel
