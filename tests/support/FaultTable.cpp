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
        // The rewrite in place goes back to the start of the file; a new file stands there.
        {ECall::Seek, EIO, ERecovery::Fails, cInPlace, false},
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
        // One the system refuses and says a saved file need not carry is left out, under root too.
        {ECall::WriteAttribute, EPERM, ERecovery::Recovers, cByRename, true, true},
        {ECall::WriteAttribute, EACCES, ERecovery::Recovers, cByRename, true, true},
        // The read of an ACL: a volume that holds none has none to keep, and one that may not be
        // read cannot be kept.
        {ECall::ReadAccessList, EOPNOTSUPP, ERecovery::Recovers, cByRename, false},
        {ECall::ReadAccessList, EACCES, ERecovery::RecoversWithoutPrivilege, cByRename, false},
        {ECall::ReadAccessList, EIO, ERecovery::Fails, cByRename, false},
        // The file flags, of which these files have none to keep: a refusal costs nothing.
        {ECall::ChangeFlags, EPERM, ERecovery::Recovers, cByRename, false},
        {ECall::ChangeFlags, ENOTSUP, ERecovery::Recovers, cByRename, false},
        {ECall::ChangeFlags, EIO, ERecovery::Fails, cByRename, false},
        // The ACL step where the ACL is an attribute: the removal of one inherited from the
        // directory that the file had not.
        {yel::platform::cAccessListAttribute != nullptr ? ECall::RemoveAttribute : ECall::ReadAccessList, EIO,
         ERecovery::Fails, cByRename, false},
        {ECall::Reserve, ENOSPC, ERecovery::Fails, cInPlace, false},
        {ECall::Reserve, EOPNOTSUPP, ERecovery::Recovers, cInPlace, false},
        // The room for the old and the new content, asked before a rewrite in place where
        // overwriting can need new blocks.
        {ECall::FreeSpace, EIO, ERecovery::Fails, cInPlace, false},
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
