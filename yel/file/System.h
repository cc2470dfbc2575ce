// The one door between the file layer and the system: every call that the layer makes on
// names and descriptors goes through a System, so that a test can put a wrapper in its
// place and fail, stop or act at any one call without touching a call site. The platform's
// own implementation (SystemPosix.cpp) is the only code of the layer that calls the system,
// and the only code with a branch per system; the policy over the calls (retries, fallbacks,
// verdicts) stays with the callers (Platform.h and the rest of the layer).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace yel {

/// The kinds of call, one per method of System, by which a test counts and chooses calls.
enum class ECall {
    /// openat, for reading, writing, lookups or a new file.
    Open,
    /// fstatat of a name.
    LookAt,
    /// fstat of a descriptor.
    Status,
    /// readlinkat.
    ReadLink,
    /// pread.
    Read,
    /// writev.
    Write,
    /// lseek.
    Seek,
    /// ftruncate.
    Truncate,
    /// fallocate, or F_PREALLOCATE.
    Reserve,
    /// The room left on a file's volume (fstatfs).
    FreeSpace,
    /// The flush to the drive's permanent storage: F_FULLFSYNC, or fsync where fsync is that.
    FullSync,
    /// fsync.
    Sync,
    /// The hint to start writing back (sync_file_range).
    Writeback,
    /// renameat.
    Rename,
    /// unlinkat.
    Remove,
    /// mkdirat.
    MakeDirectory,
    /// flock.
    Lock,
    /// flistxattr.
    ListAttributes,
    /// fgetxattr.
    ReadAttribute,
    /// fsetxattr.
    WriteAttribute,
    /// fremovexattr.
    RemoveAttribute,
    /// Whether a saved file carries an extended attribute (xattr_preserve_for_intent).
    AttributeIntent,
    /// The access control list of a descriptor read (acl_get_fd_np).
    ReadAccessList,
    /// An access control list given to a descriptor (acl_set_fd_np).
    WriteAccessList,
    /// fchown.
    ChangeOwner,
    /// fchmod.
    ChangeMode,
    /// fchflags.
    ChangeFlags,
    /// The names in a directory (readdir).
    ListDirectory,
    /// getentropy.
    Random,
    /// The set-ID test.
    SetIdTest,
    /// close.
    Close,
    /// A second descriptor of an open file (F_DUPFD_CLOEXEC).
    Duplicate,
    /// O_NONBLOCK taken off a descriptor (F_SETFL).
    SetBlocking,
    /// getcwd.
    WorkingDirectory,
};

/// How many kinds of call there are.
constexpr std::size_t cCallKinds = static_cast<std::size_t>(ECall::WorkingDirectory) + 1;

/// The rights of an access control list entry that matter to root, as bits. On a directory
/// the first two are the rights to add a file and to add a subdirectory, which share their
/// bits with writing and appending (macOS's ACL_ADD_FILE is ACL_WRITE_DATA).
enum EAccessRight : unsigned {
    cWriteOrAddFile = 1,
    cAppendOrAddSubdirectory = 2,
    cDeleteChild = 4,
    /// Changing the ACL, and with it the mode.
    cWriteSecurity = 8,
    cChangeOwner = 16,
};

/// One entry of an access control list, as far as the layer judges it.
struct AccessEntry {
    /// Its kind, flags or rights could not be read: it may grant anything.
    bool unreadable = false;
    /// It allows what it names (rather than denying it).
    bool allows = false;
    /// New files made in the directory that carries it inherit it.
    bool inheritedByFiles = false;
    /// New subdirectories inherit it.
    bool inheritedByDirectories = false;
    /// It is only passed on to new entries and grants nothing on the file itself.
    bool inheritOnly = false;
    /// It names root, or the trusted user the list was read for, as a user; false for a
    /// group, another user or a name that cannot be told.
    bool namesRoot = false;
    bool namesTrustedUser = false;
    /// Whom it names, as a failure's words show it; empty when that cannot be told.
    std::string grantee;
    /// The EAccessRight bits it holds; a right that cannot be told counts as held.
    unsigned rights = 0;
};

/// An access control list as read from a file: its entries, its text (to compare it with
/// another's) and the system's own copy of it (to give it to another file).
struct AccessList {
    std::vector<AccessEntry> entries;
    /// Empty for a list without entries.
    std::string text;
    /// Null for an empty list.
    std::shared_ptr<void> native;
};

/// The calls of the system that the file layer makes. Each method makes one call and
/// reports as the system does: -1 with the error in LastError() (SystemError.h), unless
/// said otherwise; where a system lacks a call, the method says what stands in for it.
/// Not copyable.
class System {
public:
    System() = default;
    virtual ~System() = default;
    System(const System&) = delete;
    System& operator=(const System&) = delete;

    /// openat; `mode` only with O_CREAT.
    virtual int Open(int directory, const char* name, int flags, mode_t mode) = 0;
    /// fstatat.
    virtual int LookAt(int directory, const char* name, struct stat& status, int flags) = 0;
    /// fstat.
    virtual int Status(int fd, struct stat& status) = 0;
    /// readlinkat: the length of the target written to `target`, not ended by a zero byte.
    virtual ssize_t ReadLink(int directory, const char* name, char* target, std::size_t size) = 0;
    /// pread.
    virtual ssize_t Read(int fd, void* into, std::size_t size, off_t offset) = 0;
    /// writev.
    virtual ssize_t Write(int fd, const iovec* pieces, int count) = 0;
    /// lseek.
    virtual off_t Seek(int fd, off_t offset, int whence) = 0;
    /// ftruncate.
    virtual int Truncate(int fd, off_t length) = 0;
    /// Asks the disk for room for the file to hold `size` bytes without changing its length,
    /// only for what it has not allocated yet: fallocate with FALLOC_FL_KEEP_SIZE, or
    /// F_PREALLOCATE of the missing bytes, contiguous where possible. 0 where the system has
    /// no such call.
    virtual int Reserve(int fd, std::size_t size) = 0;
    /// The bytes that an ordinary user may still write on the volume of `fd` into `bytes`
    /// (fstatfs: f_bavail blocks of f_bsize bytes), where overwriting a file can need blocks
    /// beyond its own (macOS: on APFS, blocks that a clone or a snapshot shares). -1 with
    /// ENOTSUP, asking nothing, where reserving room (Reserve) covers what overwriting needs
    /// (Linux).
    virtual int FreeSpace(int fd, std::uint64_t& bytes) = 0;
    /// The flush of the file's data to the drive's permanent storage: F_FULLFSYNC on macOS,
    /// where fsync stops at the drive's cache; fsync on Linux, where fsync is that flush.
    virtual int FullSync(int fd) = 0;
    /// fsync.
    virtual int Sync(int fd) = 0;
    /// Asks the system to start writing `size` bytes at `offset` to the disk now
    /// (sync_file_range); 0, doing nothing, where the system has no such call.
    virtual int StartWriteback(int fd, off_t offset, std::size_t size) = 0;
    /// renameat.
    virtual int Rename(int fromDirectory, const char* from, int toDirectory, const char* to) = 0;
    /// unlinkat. Async-signal-safe in the platform's implementation.
    virtual int Remove(int directory, const char* name, int flags) = 0;
    /// mkdirat.
    virtual int MakeDirectory(int directory, const char* name, mode_t mode) = 0;
    /// flock.
    virtual int Lock(int fd, int operation) = 0;
    /// flistxattr: the names, each ended by a zero byte; with `size` 0, the size they need.
    /// -1 with ENOTSUP where the system has no extended attributes. On macOS without
    /// options, so that a compressed file's own attribute stays hidden and is never copied
    /// onto an uncompressed copy; the same for the three calls below.
    virtual ssize_t ListAttributes(int fd, char* names, std::size_t size) = 0;
    /// fgetxattr: the value's length; with `size` 0, the size it needs.
    virtual ssize_t ReadAttribute(int fd, const char* name, void* value, std::size_t size) = 0;
    /// fsetxattr, creating or replacing.
    virtual int WriteAttribute(int fd, const char* name, const void* value, std::size_t size) = 0;
    /// fremovexattr.
    virtual int RemoveAttribute(int fd, const char* name) = 0;
    /// xattr_preserve_for_intent with XATTR_OPERATION_INTENT_SAVE: nonzero when the extended
    /// attribute `name` is to be carried to a file saved in place of its original, 0 when
    /// the system says it need not be. 1, asking nothing, where the system says nothing of
    /// it (Linux).
    virtual int CarriedOnSave(const char* name) = 0;
    /// The access control list of `fd` into `list`: -1 with ENOENT when it has none. Each
    /// entry says whether it names root or `trusted`, told by the users' UUIDs, which the
    /// entries hold (mbr_uid_to_uuid and uuid_compare on macOS): never by mapping a UUID back
    /// to an id, which the system makes up for a UUID it does not know. Where the system
    /// lists no rights apart from the mode (Linux, whose ACL is an extended attribute,
    /// cAccessListAttribute), 0 with an empty list.
    virtual int ReadAccessList(int fd, uid_t trusted, AccessList& list) = 0;
    /// Gives `fd` the list `list` read from another file, or an empty one for an empty
    /// `list`; -1 with ENOTSUP where the system lists no rights apart from the mode.
    virtual int WriteAccessList(int fd, const AccessList& list) = 0;
    /// fchown.
    virtual int ChangeOwner(int fd, uid_t owner, gid_t group) = 0;
    /// fchmod.
    virtual int ChangeMode(int fd, mode_t mode) = 0;
    /// fchflags: gives `fd` the file flags `flags` in place of those it has. 0, doing
    /// nothing, where the system has no file flags (Linux).
    virtual int ChangeFlags(int fd, unsigned flags) = 0;
    /// The names in the open directory `directory` but "." and "..", in the order the
    /// system lists them, read through a descriptor of its own so that `directory` keeps
    /// its position.
    virtual int ListDirectory(int directory, std::vector<std::string>& names) = 0;
    /// getentropy: fills `buffer` (at most 256 bytes) from the system's random source.
    virtual int FillRandom(void* buffer, std::size_t size) = 0;
    /// True when the process was started set-user-ID or set-group-ID, as the system
    /// recorded it at start.
    virtual bool IsSetIdExecution() = 0;
    /// close.
    virtual int Close(int fd) = 0;
    /// fcntl F_DUPFD_CLOEXEC: a second descriptor of the open file.
    virtual int Duplicate(int fd) = 0;
    /// fcntl F_SETFL: takes O_NONBLOCK off the descriptor.
    virtual int SetBlocking(int fd) = 0;
    /// getcwd: the path of the working directory in `buffer`, or null.
    virtual char* WorkingDirectory(char* buffer, std::size_t size) = 0;
};

/// The platform's own implementation, which calls the system.
System& PlatformSystem();

/// The system that the file layer calls: the platform's own, unless another was installed.
System& CurrentSystem();

/// Makes the layer call `system` from now on, in every thread (a test's wrapper), or the
/// platform's own again for null; returns the one installed before, null for the
/// platform's own. `system` must outlive its installation.
System* InstallSystem(System* system);

namespace platform {

/// The flags that open a directory only for looking up names in it, as the system does with
/// a path: O_PATH, or O_SEARCH where the system has that, else O_RDONLY.
extern const int cSearchOnly;

/// The error of an extended attribute call for an attribute the file does not have
/// (ENOATTR on macOS, ENODATA on Linux).
extern const int cNoAttribute;

/// The extended attribute that holds a file's access control list, where the ACL is one
/// (Linux's system.posix_acl_access); null where the system keeps it apart (macOS).
extern const char* const cAccessListAttribute;

/// The file flags in `status` (st_flags); 0 where the system has none.
unsigned FileFlags(const struct stat& status);

/// The file flags that a file's owner may set and that a replacement keeps: that the file is
/// not shown to the user, and that it is not to be dumped (UF_HIDDEN, UF_NODUMP); none where
/// the system has no file flags.
extern const unsigned cKeptFileFlags;

/// The effective user of the process, as the system tells it now: a question about the
/// process, not a call on a file, so no kind of call of the seam. The library asks it here
/// alone, for the one entry point that decides its privilege for itself (the configuration
/// writer); every other caller is told by its program whom it runs as.
uid_t EffectiveUser();

}  // namespace platform

}  // namespace yel
