// The file layer's seam (yel/file/System.h) with a test's hand on it: a wrapper of the
// platform's own implementation that, at a chosen call, fails it with a chosen error, stops
// the process, raises a termination signal, cuts a write short, gives an answer of the
// test's or runs an action of the test, and counts every call by kind. Linked only into test
// programs.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "yel/file/System.h"

namespace testkit {

/// Which call an event waits for: the `nth` (counting from 1) of the kind `kind`, or of
/// every call whatever its kind when `kind` is empty. Counted from the moment the wrapper
/// was made or last Reset().
struct CallNumber {
    std::optional<yel::ECall> kind;
    long nth;
};

/// The `nth` call of the kind `kind`.
inline CallNumber NthCall(yel::ECall kind, long nth) { return {kind, nth}; }
/// The `nth` call of all, whatever its kind.
inline CallNumber NthCallOfAll(long nth) { return {std::nullopt, nth}; }

/// The name of a kind of call, as a test reports it ("Open", "FullSync").
const char* CallName(yel::ECall kind);

/// When a raised signal comes: just before the call, which is then made, or in its place,
/// which then fails with EINTR as a call that the signal interrupted would.
enum class ERaise { BeforeTheCall, InsteadOfTheCall };

/// Installs itself as the layer's system when made and puts back the one installed before
/// when it goes; every call goes on to the platform's own implementation unless an event
/// armed for it says otherwise. Each event happens once, at its call; several may be armed
/// at a time, and happen in the order they were armed. The calls that an action makes
/// through the layer are neither counted nor disturbed. Not copyable.
class FaultySystem final : public yel::System {
public:
    FaultySystem();
    ~FaultySystem() override;

    /// At `at`, the call fails with `error` (as the system's would, -1 or null and the error in
    /// errno) without reaching the system; but a failed Close has closed the descriptor, as
    /// the system's does, a failed set-ID test reports a set-ID start, and a failed
    /// CarriedOnSave gives -1, which carries the attribute.
    void Fail(CallNumber at, int error);
    /// At `at`, the process is ended by SIGKILL, before the call is made.
    void Kill(CallNumber at);
    /// At `at`, `signal` (SIGTERM, SIGINT, SIGHUP, ...) is raised in the calling thread, as
    /// `how` says. Whatever the process has installed for it runs then, or once it is
    /// unblocked.
    void Raise(CallNumber at, int signal, ERaise how = ERaise::BeforeTheCall);
    /// At `at`, `action` runs, and then the call is made.
    void Run(CallNumber at, std::function<void()> action);
    /// At `at`, a Write, only half of the first piece is written, as a write that the system
    /// cuts short (a first piece of one byte is written whole).
    void Shorten(CallNumber at);
    /// At `at`, one of the calls that answer a question, CarriedOnSave or FreeSpace, gives
    /// `value` without reaching the system (for CarriedOnSave, 0: the attribute need not be
    /// carried; for FreeSpace, the bytes free), so that a test sees what another system or
    /// volume would answer. At a call of another kind it changes nothing.
    void Answer(CallNumber at, std::uint64_t value);

    /// True when every event armed since the wrapper was made or last Reset() has happened.
    bool Fired() const;
    /// The calls made through the seam since the wrapper was made or last Reset(), of the
    /// kind `kind`, and of all kinds.
    long Calls(yel::ECall kind) const;
    long Calls() const;
    /// Disarms every event and counts from zero again.
    void Reset();

    int Open(int directory, const char* name, int flags, mode_t mode) override;
    int LookAt(int directory, const char* name, struct stat& status, int flags) override;
    int Status(int fd, struct stat& status) override;
    ssize_t ReadLink(int directory, const char* name, char* target, std::size_t size) override;
    ssize_t Read(int fd, void* into, std::size_t size, off_t offset) override;
    ssize_t Write(int fd, const iovec* pieces, int count) override;
    off_t Seek(int fd, off_t offset, int whence) override;
    int Truncate(int fd, off_t length) override;
    int Reserve(int fd, std::size_t size) override;
    int FreeSpace(int fd, std::uint64_t& bytes) override;
    int FullSync(int fd) override;
    int Sync(int fd) override;
    int StartWriteback(int fd, off_t offset, std::size_t size) override;
    int Rename(int fromDirectory, const char* from, int toDirectory, const char* to) override;
    int Remove(int directory, const char* name, int flags) override;
    int MakeDirectory(int directory, const char* name, mode_t mode) override;
    int Lock(int fd, int operation) override;
    ssize_t ListAttributes(int fd, char* names, std::size_t size) override;
    ssize_t ReadAttribute(int fd, const char* name, void* value, std::size_t size) override;
    int WriteAttribute(int fd, const char* name, const void* value, std::size_t size) override;
    int RemoveAttribute(int fd, const char* name) override;
    int CarriedOnSave(const char* name) override;
    int ReadAccessList(int fd, uid_t trusted, yel::AccessList& list) override;
    int WriteAccessList(int fd, const yel::AccessList& list) override;
    int ChangeOwner(int fd, uid_t owner, gid_t group) override;
    int ChangeMode(int fd, mode_t mode) override;
    int ChangeFlags(int fd, unsigned flags) override;
    int ListDirectory(int directory, std::vector<std::string>& names) override;
    int FillRandom(void* buffer, std::size_t size) override;
    bool IsSetIdExecution() override;
    int Close(int fd) override;
    int Duplicate(int fd) override;
    int SetBlocking(int fd) override;
    char* WorkingDirectory(char* buffer, std::size_t size) override;

private:
    enum class EWhat { Fail, Kill, Raise, Run, Shorten, Answer };
    struct Event {
        CallNumber at;
        EWhat what;
        int value;
        ERaise how;
        std::function<void()> action;
        bool fired;
        std::uint64_t answer;
    };
    /// What the call itself is to do once the events before it happened.
    struct Verdict {
        bool fail = false;
        int error = 0;
        bool shorten = false;
        std::optional<std::uint64_t> answer;
    };

    /// Counts a call of `kind` and lets its events happen.
    Verdict Before(yel::ECall kind);
    /// Makes `call` unless the verdict on this call of `kind` says that it fails.
    template <typename Call>
    auto Through(yel::ECall kind, Call call) -> decltype(call());

    yel::System& target_;
    yel::System* replaced_;
    std::vector<Event> events_;
    long calls_[yel::cCallKinds] = {};
    long total_ = 0;
    bool inAction_ = false;
};

}  // namespace testkit
