// The platform's implementation of the file layer's calls (System.h): the only code of the
// layer that calls the system, and the only one with a branch per system; and the names
// that differ between systems (how a directory is opened for lookups, the error of a
// missing attribute, where the ACL lives, the file flags); and the effective user.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <membership.h>
#include <sys/acl.h>
#include <sys/mount.h>
#include <sys/param.h>
#include <sys/random.h>
#include <sys/xattr.h>
#include <uuid/uuid.h>
#include <xattr_flags.h>
#elif defined(__linux__)
#include <sys/auxv.h>
#include <sys/xattr.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "yel/file/System.h"
#include "yel/file/SystemError.h"

namespace yel {

namespace platform {

#if defined(O_PATH)
const int cSearchOnly = O_PATH;
#elif defined(O_SEARCH)
const int cSearchOnly = O_SEARCH;
#else
const int cSearchOnly = O_RDONLY;
#endif

#if defined(__APPLE__)
const int cNoAttribute = ENOATTR;
// The ACL is not among the attributes here.
const char* const cAccessListAttribute = nullptr;
#elif defined(__linux__)
const int cNoAttribute = ENODATA;
const char* const cAccessListAttribute = "system.posix_acl_access";
#else
const int cNoAttribute = ENOENT;
const char* const cAccessListAttribute = nullptr;
#endif

#if defined(__APPLE__)
unsigned FileFlags(const struct stat& status) { return status.st_flags; }
const unsigned cKeptFileFlags = UF_HIDDEN | UF_NODUMP;
#else
unsigned FileFlags(const struct stat&) { return 0; }
const unsigned cKeptFileFlags = 0;
#endif

}  // namespace platform

namespace {

#if defined(__APPLE__)
// The UUIDs of root and of the user the entries are read for, which ACL entries name; one
// that cannot be had is nobody's, so that an entry naming it counts as someone else's.
// UUIDs are compared, never mapped back to an id: for a UUID it does not know,
// mbr_uuid_to_id makes one up.
class TrustedUsers {
public:
    explicit TrustedUsers(uid_t user)
        : haveRoot_(::mbr_uid_to_uuid(0, root_) == 0), haveUser_(::mbr_uid_to_uuid(user, user_) == 0) {}

    bool IsRoot(unsigned char* qualifier) { return haveRoot_ && ::uuid_compare(qualifier, root_) == 0; }
    bool IsUser(unsigned char* qualifier) { return haveUser_ && ::uuid_compare(qualifier, user_) == 0; }

private:
    uuid_t root_ = {};
    uuid_t user_ = {};
    bool haveRoot_;
    bool haveUser_;
};

// Whom a qualifier names, by the UUID it holds: the name of an account would have to be
// looked up from the UUID, which for one the system does not know gives a made-up id.
std::string GranteeOf(unsigned char* qualifier) {
    char text[37];
    ::uuid_unparse_upper(qualifier, text);
    return std::string("the user or group ") + text;
}

// Whether `permissions` hold `right`; an answer that cannot be had (-1) holds it.
bool Holds(acl_permset_t permissions, acl_perm_t right) { return ::acl_get_perm_np(permissions, right) != 0; }

// What the layer judges of one entry: its kind, its inheritance, its rights on the file
// itself, and whom it names (root, the trusted user, or someone else). A qualifier that
// cannot be read names someone else; a flag that cannot be told makes the entry unreadable.
AccessEntry Describe(acl_entry_t entry, TrustedUsers& trusted) {
    AccessEntry described;
    acl_tag_t tag;
    if (::acl_get_tag_type(entry, &tag) != 0) {
        described.unreadable = true;
        return described;
    }
    described.allows = tag == ACL_EXTENDED_ALLOW;
    if (!described.allows) {
        return described;
    }
    // An extended entry's qualifier is a guid_t, the 16 bytes of a uuid_t.
    if (void* const qualifier = ::acl_get_qualifier(entry)) {
        unsigned char* const uuid = static_cast<unsigned char*>(qualifier);
        described.namesRoot = trusted.IsRoot(uuid);
        described.namesTrustedUser = trusted.IsUser(uuid);
        described.grantee = GranteeOf(uuid);
        ::acl_free(qualifier);
    }
    acl_flagset_t flags;
    acl_permset_t permissions;
    if (::acl_get_flagset_np(entry, &flags) != 0 || ::acl_get_permset(entry, &permissions) != 0) {
        described.unreadable = true;
        return described;
    }
    const struct {
        acl_flag_t flag;
        bool AccessEntry::*field;
    } inheritance[] = {{ACL_ENTRY_FILE_INHERIT, &AccessEntry::inheritedByFiles},
                       {ACL_ENTRY_DIRECTORY_INHERIT, &AccessEntry::inheritedByDirectories},
                       {ACL_ENTRY_ONLY_INHERIT, &AccessEntry::inheritOnly}};
    for (const auto& bit : inheritance) {
        // 1 or 0; -1 when it cannot be told.
        const int found = ::acl_get_flag_np(flags, bit.flag);
        described.*bit.field = found == 1;
        described.unreadable = described.unreadable || (found != 0 && found != 1);
    }
    // ACL_ADD_FILE and ACL_ADD_SUBDIRECTORY are the same bits on a directory.
    const struct {
        acl_perm_t right;
        unsigned bit;
    } rights[] = {{ACL_WRITE_DATA, cWriteOrAddFile},
                  {ACL_APPEND_DATA, cAppendOrAddSubdirectory},
                  {ACL_DELETE_CHILD, cDeleteChild},
                  {ACL_WRITE_SECURITY, cWriteSecurity},
                  {ACL_CHANGE_OWNER, cChangeOwner}};
    for (const auto& right : rights) {
        described.rights |= Holds(permissions, right.right) ? right.bit : 0;
    }
    return described;
}
#endif

// Adds a directory entry's name to `names`, unless it is "." or "..".
void AddEntryName(const char* name, std::vector<std::string>& names) {
    if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) {
        names.emplace_back(name);
    }
}

/// The calls themselves.
class PosixSystem final : public System {
public:
    int Open(int directory, const char* name, int flags, mode_t mode) override {
        return ::openat(directory, name, flags, mode);
    }

    int LookAt(int directory, const char* name, struct stat& status, int flags) override {
        return ::fstatat(directory, name, &status, flags);
    }

    int Status(int fd, struct stat& status) override { return ::fstat(fd, &status); }

    ssize_t ReadLink(int directory, const char* name, char* target, std::size_t size) override {
        return ::readlinkat(directory, name, target, size);
    }

    ssize_t Read(int fd, void* into, std::size_t size, off_t offset) override {
        return ::pread(fd, into, size, offset);
    }

    ssize_t Write(int fd, const iovec* pieces, int count) override { return ::writev(fd, pieces, count); }

    off_t Seek(int fd, off_t offset, int whence) override { return ::lseek(fd, offset, whence); }

    int Truncate(int fd, off_t length) override { return ::ftruncate(fd, length); }

#if defined(__linux__)
    int Reserve(int fd, std::size_t size) override {
        return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
    }
#elif defined(__APPLE__)
    // F_PEOFPOSMODE counts from the physical end of the file, so only the bytes beyond what
    // the file has allocated (st_blocks, in 512-byte units) are asked for: contiguous first,
    // then any.
    int Reserve(int fd, std::size_t size) override {
        struct stat status;
        if (::fstat(fd, &status) != 0) {
            return -1;
        }
        const off_t missing = static_cast<off_t>(size) - static_cast<off_t>(status.st_blocks) * 512;
        if (missing <= 0) {
            return 0;
        }
        fstore_t store = {F_ALLOCATECONTIG | F_ALLOCATEALL, F_PEOFPOSMODE, 0, missing, 0};
        if (::fcntl(fd, F_PREALLOCATE, &store) != -1) {
            return 0;
        }
        store.fst_flags = F_ALLOCATEALL;
        return ::fcntl(fd, F_PREALLOCATE, &store) != -1 ? 0 : -1;
    }
#else
    int Reserve(int, std::size_t) override { return 0; }
#endif

#if defined(__APPLE__)
    int FreeSpace(int fd, std::uint64_t& bytes) override {
        struct statfs volume;
        if (::fstatfs(fd, &volume) != 0) {
            return -1;
        }
        const std::uint64_t blockSize = volume.f_bsize;
        const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        bytes = blockSize != 0 && volume.f_bavail > most / blockSize ? most : volume.f_bavail * blockSize;
        return 0;
    }
#else
    // fallocate reserves the blocks that overwriting a file needs beyond its own.
    int FreeSpace(int, std::uint64_t&) override { return Unsupported(); }
#endif

#if defined(__APPLE__)
    int FullSync(int fd) override { return ::fcntl(fd, F_FULLFSYNC) != -1 ? 0 : -1; }
#else
    int FullSync(int fd) override { return ::fsync(fd); }
#endif

    int Sync(int fd) override { return ::fsync(fd); }

#if defined(__linux__)
    int StartWriteback(int fd, off_t offset, std::size_t size) override {
        return ::sync_file_range(fd, offset, static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
    }
#else
    int StartWriteback(int, off_t, std::size_t) override { return 0; }
#endif

    int Rename(int fromDirectory, const char* from, int toDirectory, const char* to) override {
        return ::renameat(fromDirectory, from, toDirectory, to);
    }

    int Remove(int directory, const char* name, int flags) override {
        return ::unlinkat(directory, name, flags);
    }

    int MakeDirectory(int directory, const char* name, mode_t mode) override {
        return ::mkdirat(directory, name, mode);
    }

    int Lock(int fd, int operation) override { return ::flock(fd, operation); }

    // The extended attribute calls, whose argument lists differ: macOS's take a position
    // (for the resource fork alone) and options, both 0 here.
#if defined(__APPLE__)
    ssize_t ListAttributes(int fd, char* names, std::size_t size) override {
        return ::flistxattr(fd, names, size, 0);
    }
    ssize_t ReadAttribute(int fd, const char* name, void* value, std::size_t size) override {
        return ::fgetxattr(fd, name, value, size, 0, 0);
    }
    int WriteAttribute(int fd, const char* name, const void* value, std::size_t size) override {
        return ::fsetxattr(fd, name, value, size, 0, 0);
    }
    int RemoveAttribute(int fd, const char* name) override { return ::fremovexattr(fd, name, 0); }
#elif defined(__linux__)
    ssize_t ListAttributes(int fd, char* names, std::size_t size) override {
        return ::flistxattr(fd, names, size);
    }
    ssize_t ReadAttribute(int fd, const char* name, void* value, std::size_t size) override {
        return ::fgetxattr(fd, name, value, size);
    }
    int WriteAttribute(int fd, const char* name, const void* value, std::size_t size) override {
        return ::fsetxattr(fd, name, value, size, 0);
    }
    int RemoveAttribute(int fd, const char* name) override { return ::fremovexattr(fd, name); }
#else
    ssize_t ListAttributes(int, char*, std::size_t) override { return Unsupported(); }
    ssize_t ReadAttribute(int, const char*, void*, std::size_t) override { return Unsupported(); }
    int WriteAttribute(int, const char*, const void*, std::size_t) override { return Unsupported(); }
    int RemoveAttribute(int, const char*) override { return Unsupported(); }
#endif

#if defined(__APPLE__)
    int CarriedOnSave(const char* name) override {
        return ::xattr_preserve_for_intent(name, XATTR_OPERATION_INTENT_SAVE);
    }
#else
    int CarriedOnSave(const char*) override { return 1; }
#endif

#if defined(__APPLE__)
    int ReadAccessList(int fd, uid_t trusted, AccessList& list) override {
        const acl_t native = ::acl_get_fd_np(fd, ACL_TYPE_EXTENDED);
        if (native == nullptr) {
            return -1;
        }
        list = AccessList();
        list.native =
            std::shared_ptr<void>(static_cast<void*>(native), [](void* owned) { ::acl_free(owned); });
        acl_entry_t entry;
        if (::acl_get_entry(native, ACL_FIRST_ENTRY, &entry) != 0) {
            return 0;
        }
        char* const text = ::acl_to_text(native, nullptr);
        if (text == nullptr) {
            return -1;
        }
        list.text = text;
        ::acl_free(text);
        TrustedUsers users(trusted);
        for (int which = ACL_FIRST_ENTRY; ::acl_get_entry(native, which, &entry) == 0;
             which = ACL_NEXT_ENTRY) {
            list.entries.push_back(Describe(entry, users));
        }
        return 0;
    }

    int WriteAccessList(int fd, const AccessList& list) override {
        const acl_t native = list.native ? static_cast<acl_t>(list.native.get()) : ::acl_init(0);
        if (native == nullptr) {
            return -1;
        }
        const int result = ::acl_set_fd_np(fd, native, ACL_TYPE_EXTENDED);
        if (!list.native) {
            const int error = LastError();
            ::acl_free(native);
            RestoreLastError(error);
        }
        return result;
    }
#else
    int ReadAccessList(int, uid_t, AccessList& list) override {
        list = AccessList();
        return 0;
    }

    int WriteAccessList(int, const AccessList&) override { return Unsupported(); }
#endif

    int ChangeOwner(int fd, uid_t owner, gid_t group) override { return ::fchown(fd, owner, group); }

    int ChangeMode(int fd, mode_t mode) override { return ::fchmod(fd, mode); }

#if defined(__APPLE__)
    int ChangeFlags(int fd, unsigned flags) override { return ::fchflags(fd, flags); }
#else
    int ChangeFlags(int, unsigned) override { return 0; }
#endif

    int ListDirectory(int directory, std::vector<std::string>& names) override {
        const int listing = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listing < 0) {
            return -1;
        }
        names.clear();
#if defined(__linux__)
        // The entries straight from the descriptor: fdopendir would ask again what the open
        // has just settled (a directory, open for reading, closed on exec). As with readdir, an
        // error ends the listing.
        alignas(dirent64) char buffer[32768];
        for (ssize_t got; (got = ::getdents64(listing, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto* const entry = reinterpret_cast<const dirent64*>(buffer + at);
                AddEntryName(entry->d_name, names);
                at += entry->d_reclen;
            }
        }
        ::close(listing);
#else
        DIR* const entries = ::fdopendir(listing);
        if (entries == nullptr) {
            const int error = LastError();
            ::close(listing);
            RestoreLastError(error);
            return -1;
        }
        while (const dirent* entry = ::readdir(entries)) {
            AddEntryName(entry->d_name, names);
        }
        ::closedir(entries);
#endif
        return 0;
    }

    int FillRandom(void* buffer, std::size_t size) override { return ::getentropy(buffer, size); }

    bool IsSetIdExecution() override {
#if defined(__APPLE__)
        return ::issetugid() != 0;
#elif defined(__linux__)
        return ::getauxval(AT_SECURE) != 0;
#else
        return ::getuid() != platform::EffectiveUser() || ::getgid() != ::getegid();
#endif
    }

    int Close(int fd) override { return ::close(fd); }

    int Duplicate(int fd) override { return ::fcntl(fd, F_DUPFD_CLOEXEC, 0); }

    int SetBlocking(int fd) override {
        const int flags = ::fcntl(fd, F_GETFL);
        return flags == -1 ? -1 : ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    }

    char* WorkingDirectory(char* buffer, std::size_t size) override { return ::getcwd(buffer, size); }

private:
    // What a call that the system lacks reports.
    [[maybe_unused]] static int Unsupported() {
        RestoreLastError(ENOTSUP);
        return -1;
    }
};

PosixSystem gPlatformSystem;
// Read by a signal handler too, so an atomic pointer that needs no lock.
std::atomic<System*> gInstalledSystem{nullptr};
static_assert(std::atomic<System*>::is_always_lock_free, "a signal handler reads the installed system");

}  // namespace

System& PlatformSystem() { return gPlatformSystem; }

uid_t platform::EffectiveUser() { return ::geteuid(); }

System& CurrentSystem() {
    System* const installed = gInstalledSystem.load();
    return installed != nullptr ? *installed : gPlatformSystem;
}

System* InstallSystem(System* system) { return gInstalledSystem.exchange(system); }

}  // namespace yel
