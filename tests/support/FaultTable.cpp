#include "tests/support/FaultTable.h"

#include <cerrno>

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
        // The removal of an ACL inherited from the directory, which the file had not.
        {"fremovexattr", EIO, ERecovery::Fails, cByRename, false},
        {"fallocate", ENOSPC, ERecovery::Fails, cInPlace, false},
        {"fallocate", EOPNOTSUPP, ERecovery::Recovers, cInPlace, false},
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

}  // namespace testkit
