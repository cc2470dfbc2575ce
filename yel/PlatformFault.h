// A test's way to make one call of the platform interface (Platform.h), or one of the few
// plain system calls of a replacement, fail with a chosen error, as a full disk or a
// refusing file system would, on every system the file layer is built for.
#pragma once

namespace yel {
namespace platform {

/// The calls that a test can make fail, by what they do.
enum class ECall {
    /// fsync, or F_FULLFSYNC and the fsync after it.
    Sync,
    /// The hint to start writing back (sync_file_range).
    Writeback,
    /// fallocate, or F_PREALLOCATE.
    Reserve,
    /// getentropy.
    Random,
    /// fchown.
    ChangeOwner,
    /// fchmod.
    ChangeMode,
    /// flistxattr.
    ListAttributes,
    /// fgetxattr.
    ReadAttribute,
    /// fsetxattr.
    WriteAttribute,
    /// fremovexattr (the removal of an inherited ACL, which is an attribute on Linux).
    RemoveAttribute,
    /// acl_get_fd_np (macOS).
    ReadAccessList,
    /// acl_set_fd_np (macOS).
    WriteAccessList,
    // The replacement's own steps, the same call everywhere.
    /// openat for writing: the file itself, or its temporary file.
    Open,
    /// writev of the content.
    Write,
    /// renameat of the temporary file over the file.
    Rename,
    /// ftruncate after a rewrite in place.
    Truncate,
    /// A writev of the content that takes only half of its first piece: no failure, so the
    /// call is made and its error is not used.
    ShortWrite,
    /// pread of a file's bytes.
    Read,
    /// fstatat of a name: the walk to a file, its check before the commit, a stale file's.
    Look,
    /// unlinkat of a stale temporary file.
    Remove,
    /// flock of the file to update.
    Lock,
};

/// From now on, on this thread, the `nth` call (counting from 1) of `call` fails with
/// `error` instead of reaching the system; every other call goes through.
void FailCallForTesting(ECall call, int nth, int error);

/// Ends the fault that FailCallForTesting chose; true when it was injected.
bool EndFaultForTesting();

/// For the interface's own code: true, with errno set, when this call of `call` is the one
/// chosen to fail.
bool Fails(ECall call);

}  // namespace platform
}  // namespace yel
