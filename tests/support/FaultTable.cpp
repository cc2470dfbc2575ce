#include "tests/support/FaultTable.h"

#include <cerrno>
#include <cstring>
#include <initializer_list>

namespace testkit {

const std::vector<Fault>& FaultTable() {
    static const std::vector<Fault> faults = {
        {"open", EACCES, ERecovery::Fails, cEvery, false},
        {"open", ENOSPC, ERecovery::Fails, cEvery, false},
        {"write", ENOSPC, ERecovery::Fails, cEvery, false},
        {"write", EIO, ERecovery::Fails, cEvery, false},
        {"write", EINTR, ERecovery::Recovers, cEvery, false},
        {"short-write", 0, ERecovery::Recovers, cEvery, false},
        {"sync_file_range", EIO, ERecovery::Recovers, cEvery, false},
        {"fsync", EIO, ERecovery::Fails, cEvery, false},
        // Without the system's random source, temporary names are still made exclusively.
        {"getentropy", EIO, ERecovery::Recovers, cByRename, false},
        {"renameat", EXDEV, ERecovery::Fails, cByRename, false},
        {"fchown", EIO, ERecovery::Fails, cByRename, false},
        {"fchown", EPERM, ERecovery::RecoversWithoutPrivilege, cByRename, false},
        {"fchmod", EIO, ERecovery::Fails, cByRename, false},
        {"flistxattr", EIO, ERecovery::Fails, cByRename, false},
        {"flistxattr", ENOTSUP, ERecovery::Recovers, cByRename, false},
        // A list or a value that grew between measuring and reading it is read anew.
        {"flistxattr", ERANGE, ERecovery::Recovers, cByRename, false},
        {"fgetxattr", ERANGE, ERecovery::Recovers, cByRename, true},
        {"fgetxattr", EIO, ERecovery::Fails, cByRename, true},
        {"fsetxattr", EIO, ERecovery::Fails, cByRename, true},
        {"fsetxattr", ENOTSUP, ERecovery::RecoversWithoutPrivilege, cByRename, true},
        {"fsetxattr", EPERM, ERecovery::RecoversWithoutPrivilege, cByRename, true},
        // One the system refuses and says a saved file need not carry is left out, under root too.
        {"fsetxattr-not-carried", EPERM, ERecovery::Recovers, cByRename, true},
        {"fsetxattr-not-carried", EACCES, ERecovery::Recovers, cByRename, true},
        // The read of an ACL: a volume that holds none has none to keep, and one that may not be
        // read cannot be kept.
        {"acl_get_fd_np", EOPNOTSUPP, ERecovery::Recovers, cByRename, false},
        {"acl_get_fd_np", EACCES, ERecovery::RecoversWithoutPrivilege, cByRename, false},
        {"acl_get_fd_np", EIO, ERecovery::Fails, cByRename, false},
        // The file flags, of which these files have none to keep: a refusal costs nothing.
        {"fchflags", EPERM, ERecovery::Recovers, cByRename, false},
        {"fchflags", ENOTSUP, ERecovery::Recovers, cByRename, false},
        {"fchflags", EIO, ERecovery::Fails, cByRename, false},
        // The removal of an ACL inherited from the directory, which the file had not.
        {"fremovexattr", EIO, ERecovery::Fails, cByRename, false},
        {"fallocate", ENOSPC, ERecovery::Fails, cInPlace, false},
        {"fallocate", EOPNOTSUPP, ERecovery::Recovers, cInPlace, false},
        // The room for the old and the new content, asked before a rewrite in place where
        // overwriting can need new blocks.
        {"fstatfs", EIO, ERecovery::Fails, cInPlace, false},
        {"ftruncate", EIO, ERecovery::Fails, cInPlace, false},
        // The old bytes read for a restore; the update reads the list itself too, with checks of its own.
        {"pread", EIO, ERecovery::Fails, cWriterInPlace, false},
        // The writer's first look at the name, before it opens the file, is refused as an open
        // is; the looks after it (the stale files' and the check before the commit) are not.
        {"fstatat", EIO, ERecovery::Fails, cWriter, false},
        {"unlinkat", EIO, ERecovery::Recovers, cWriter, false},
        {"flock", ENOLCK, ERecovery::Recovers, cUpdate, false},
        {"flock", EWOULDBLOCK, ERecovery::Recovers, cUpdate, false},
    };
    return faults;
}

bool SeamOnly(const Fault& fault) {
    for (const char* call : {"fsetxattr-not-carried", "acl_get_fd_np", "fchflags", "fstatfs"}) {
        if (std::strcmp(fault.call, call) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace testkit
