#include "tests/support/FaultTable.h"

#include <cerrno>

namespace testkit {

const std::vector<Fault>& FaultTable() {
    using yel::ECall;
    static const std::vector<Fault> faults = {
        // Every open: the walk's to the file, the file's for writing, the temporary file's,
        // the directory's for its sync. A directory refused for reading is opened for
        // lookups only.
        {ECall::Open, EACCES, ERecovery::Fails, cEvery, false},
        {ECall::Open, ENOSPC, ERecovery::Fails, cEvery, false},
        {ECall::Seek, EIO, ERecovery::Fails, cEvery, false},
        {ECall::Write, ENOSPC, ERecovery::Fails, cEvery, false},
        {ECall::Write, EIO, ERecovery::Fails, cEvery, false},
        {ECall::Write, EINTR, ERecovery::Recovers, cEvery, false},
        {ECall::Write, cShortWrite, ERecovery::Recovers, cEvery, false},
        {ECall::Writeback, EIO, ERecovery::Recovers, cEvery, false},
        {ECall::FullSync, EIO, ERecovery::Fails, cEvery, false},
        // A delayed write error that shows when the temporary file is closed.
        {ECall::Close, EIO, ERecovery::Fails, cByRename, false},
        // Without the system's random source, temporary names are still made exclusively.
        {ECall::Random, EIO, ERecovery::Recovers, cByRename, false},
        {ECall::Rename, EXDEV, ERecovery::Fails, cByRename, false},
        {ECall::ChangeOwner, EIO, ERecovery::Fails, cByRename, false},
        {ECall::ChangeOwner, EPERM, ERecovery::RecoversWithoutPrivilege, cByRename, false},
        {ECall::ChangeMode, EIO, ERecovery::Fails, cByRename, false},
        {ECall::ListAttributes, EIO, ERecovery::Fails, cByRename, false},
        {ECall::ListAttributes, ENOTSUP, ERecovery::Recovers, cByRename, false},
        // A list or a value that grew between measuring and reading it is read anew.
        {ECall::ListAttributes, ERANGE, ERecovery::Recovers, cByRename, false},
        {ECall::ReadAttribute, ERANGE, ERecovery::Recovers, cByRename, true},
        {ECall::ReadAttribute, EIO, ERecovery::Fails, cByRename, true},
        {ECall::WriteAttribute, EIO, ERecovery::Fails, cByRename, true},
        {ECall::WriteAttribute, ENOTSUP, ERecovery::RecoversWithoutPrivilege, cByRename, true},
        {ECall::WriteAttribute, EPERM, ERecovery::RecoversWithoutPrivilege, cByRename, true},
        // The ACL step: where the ACL is an attribute, the removal of one inherited from the
        // directory that the file had not; elsewhere the read of the file's own list.
        {yel::platform::cAccessListAttribute != nullptr ? ECall::RemoveAttribute : ECall::ReadAccessList, EIO,
         ERecovery::Fails, cByRename, false},
        {ECall::Reserve, ENOSPC, ERecovery::Fails, cInPlace, false},
        {ECall::Reserve, EOPNOTSUPP, ERecovery::Recovers, cInPlace, false},
        {ECall::Truncate, EIO, ERecovery::Fails, cInPlace, false},
        // The old bytes read for a restore; the update reads the list itself too, with checks of its own.
        {ECall::Read, EIO, ERecovery::Fails, cWriterInPlace, false},
        // The writer's first look at the name, before it opens the file, is refused as an open
        // is; the looks after it (the stale files' and the check before the commit) are not.
        {ECall::LookAt, EIO, ERecovery::Fails, cWriter, false},
        // The stale temporary files of killed runs are only tidied away: a directory that
        // cannot be listed, or a file that cannot be removed, stays.
        {ECall::ListDirectory, EIO, ERecovery::Recovers, cEvery, false},
        {ECall::Remove, EIO, ERecovery::Recovers, cWriter, false},
        {ECall::Lock, ENOLCK, ERecovery::Recovers, cUpdate, false},
        {ECall::Lock, EWOULDBLOCK, ERecovery::Recovers, cUpdate, false},
    };
    return faults;
}

}  // namespace testkit
