#include "yel/file/TemporaryFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "yel/file/Platform.h"
#include "yel/file/System.h"
#include "yel/file/SystemError.h"
#include "yel/file/TerminationSignals.h"

namespace yel {

namespace {

const char cPrefix[] = ".hm-";
const char cSuffix[] = ".tmp";
const std::size_t cRandomDigits = 16;
// Enough for the prefix, the largest process id, the random part, the hash and the suffix,
// whatever the length of the name being replaced.
const std::size_t cNameCapacity = 64;
const int cMaxAttempts = 100;

// A short fingerprint of the replaced file's name, so that a run removes only the leftovers
// of replacements of that same file (32-bit FNV-1a).
std::string NameHash(const std::string& target) {
    std::uint32_t hash = 2166136261u;
    for (const char byte : target) {
        hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619u;
    }
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", static_cast<unsigned>(hash));
    return digits;
}

// Bits from the system's random source; should that fail, bits that at least differ from
// call to call, since the exclusive creation keeps even a guessed name safe.
std::uint64_t RandomBits() {
    std::uint64_t bits = 0;
    if (platform::FillRandom(&bits, sizeof bits)) {
        return bits;
    }
    static std::atomic<std::uint64_t> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(now) ^ (++counter * 0x9E3779B97F4A7C15ull);
}

// The temporary files in existence, for the signal handler: a fixed table that a handler
// can read at any moment, each entry claimed and filled before it is marked published.
enum EPendingState { cFree, cClaimed, cPublished };
struct PendingFile {
    std::atomic<int> state;
    int directory;
    char name[cNameCapacity];
};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the state without a lock");
PendingFile pendingFiles[8];

// The entry now naming the file, or -1 when all are taken (the file is then not removed by
// a signal, as before there was a handler).
int Publish(int directory, const std::string& name) {
    const TerminationSignalsBlocked blocked;
    for (int index = 0; index < static_cast<int>(sizeof pendingFiles / sizeof pendingFiles[0]); ++index) {
        int expected = cFree;
        if (pendingFiles[index].state.compare_exchange_strong(expected, cClaimed)) {
            pendingFiles[index].directory = directory;
            std::memcpy(pendingFiles[index].name, name.c_str(), name.size() + 1);
            pendingFiles[index].state.store(cPublished);
            return index;
        }
    }
    return -1;
}

void Withdraw(int index) {
    if (index >= 0) {
        const TerminationSignalsBlocked blocked;
        pendingFiles[index].state.store(cFree);
    }
}

bool IsHexDigits(const std::string& text, std::size_t begin, std::size_t count) {
    if (text.size() < begin + count) {
        return false;
    }
    for (std::size_t index = begin; index < begin + count; ++index) {
        const char digit = text[index];
        if (!((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'f'))) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string TemporaryFileName(pid_t pid, const std::string& target) {
    char name[cNameCapacity];
    std::snprintf(name, sizeof name, "%s%ld-%016llx-%s%s", cPrefix, static_cast<long>(pid),
                  static_cast<unsigned long long>(RandomBits()), NameHash(target).c_str(), cSuffix);
    return name;
}

TemporaryFile::TemporaryFile(int directory, const std::string& target)
    : directory_(directory), target_(target), published_(-1), committed_(false) {}

TemporaryFile::~TemporaryFile() {
    fd_.Close();
    if (!name_.empty() && !committed_) {
        CurrentSystem().Remove(directory_, name_.c_str(), 0);
    }
    Withdraw(published_);
}

int TemporaryFile::Create(mode_t mode) {
    for (int attempt = 0; attempt < cMaxAttempts; ++attempt) {
        const std::string candidate = TemporaryFileName(getpid(), target_);
        // The file and its publication appear together, so that a signal never finds a file
        // the handler does not know of.
        const TerminationSignalsBlocked blocked;
        fd_ = FileDescriptor(
            CurrentSystem().Open(directory_, candidate.c_str(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, mode));
        if (fd_.IsOpen()) {
            name_ = candidate;
            published_ = Publish(directory_, name_);
            return 0;
        }
        if (LastError() != EEXIST) {
            return LastError();
        }
    }
    return EEXIST;
}

EFileStep TemporaryFile::Commit() {
    if (!fd_.Close()) {
        return EFileStep::CloseTemporary;
    }
    const TerminationSignalsBlocked blocked;
    if (CurrentSystem().Rename(directory_, name_.c_str(), directory_, target_.c_str()) != 0) {
        return EFileStep::Rename;
    }
    committed_ = true;
    Withdraw(published_);
    published_ = -1;
    return EFileStep::None;
}

bool ParseTemporaryName(const std::string& entry, const std::string& target, pid_t& pid) {
    const std::string tail = "-" + NameHash(target) + cSuffix;
    const std::size_t prefix = sizeof cPrefix - 1;
    if (entry.size() <= prefix + cRandomDigits + tail.size() || entry.compare(0, prefix, cPrefix) != 0 ||
        entry.compare(entry.size() - tail.size(), tail.size(), tail) != 0) {
        return false;
    }
    const std::size_t randomBegin = entry.size() - tail.size() - cRandomDigits;
    if (!IsHexDigits(entry, randomBegin, cRandomDigits) || entry[randomBegin - 1] != '-') {
        return false;
    }
    // Decimal digits without a leading zero, small enough for a process id.
    const std::size_t digits = randomBegin - 1 - prefix;
    if (digits == 0 || digits > 9 || entry[prefix] == '0') {
        return false;
    }
    long value = 0;
    for (std::size_t index = prefix; index < prefix + digits; ++index) {
        if (entry[index] < '0' || entry[index] > '9') {
            return false;
        }
        value = value * 10 + (entry[index] - '0');
    }
    pid = static_cast<pid_t>(value);
    return true;
}

void RemoveStaleTemporaryFiles(int directory, const std::string& name, uid_t owner, uid_t caller) {
    System& system = CurrentSystem();
    std::vector<std::string> entries;
    if (system.ListDirectory(directory, entries) != 0) {
        return;
    }
    std::vector<std::pair<std::string, pid_t>> candidates;
    for (const std::string& entry : entries) {
        pid_t pid = 0;
        if (ParseTemporaryName(entry, name, pid)) {
            candidates.emplace_back(entry, pid);
        }
    }
    for (const auto& candidate : candidates) {
        // Only a process that is gone for certain has left its file behind; one that cannot
        // be signalled may still be writing it.
        if (candidate.second == getpid() || kill(candidate.second, 0) == 0 || LastError() != ESRCH) {
            continue;
        }
        struct stat status;
        if (system.LookAt(directory, candidate.first.c_str(), status, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(status.st_mode) || (status.st_uid != owner && status.st_uid != caller)) {
            continue;
        }
        system.Remove(directory, candidate.first.c_str(), 0);
    }
}

void RemovePendingTemporaryFile() noexcept {
    const int saved = LastError();
    for (PendingFile& pending : pendingFiles) {
        if (pending.state.load() == cPublished) {
            CurrentSystem().Remove(pending.directory, pending.name, 0);
        }
    }
    RestoreLastError(saved);
}

}  // namespace yel
