#include "tests/support/FaultySystem.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

#include "yel/file/SystemError.h"

namespace testkit {

const char* CallName(yel::ECall kind) {
    static const char* const names[] = {
        "Open",
        "LookAt",
        "Status",
        "ReadLink",
        "Read",
        "Write",
        "Seek",
        "Truncate",
        "Reserve",
        "FreeSpace",
        "FullSync",
        "Sync",
        "Writeback",
        "Rename",
        "Remove",
        "MakeDirectory",
        "Lock",
        "ListAttributes",
        "ReadAttribute",
        "WriteAttribute",
        "RemoveAttribute",
        "AttributeIntent",
        "ReadAccessList",
        "WriteAccessList",
        "ChangeOwner",
        "ChangeMode",
        "ChangeFlags",
        "ListDirectory",
        "Random",
        "SetIdTest",
        "Close",
        "Duplicate",
        "SetBlocking",
        "WorkingDirectory",
    };
    static_assert(sizeof names / sizeof names[0] == yel::cCallKinds, "a name for every kind of call");
    return names[static_cast<std::size_t>(kind)];
}

FaultySystem::FaultySystem() : target_(yel::PlatformSystem()), replaced_(yel::InstallSystem(this)) {}

FaultySystem::~FaultySystem() { yel::InstallSystem(replaced_); }

void FaultySystem::Fail(CallNumber at, int error) {
    events_.push_back({at, EWhat::Fail, error, {}, {}, false, 0});
}

void FaultySystem::Kill(CallNumber at) { events_.push_back({at, EWhat::Kill, SIGKILL, {}, {}, false, 0}); }

void FaultySystem::Raise(CallNumber at, int signal, ERaise how) {
    events_.push_back({at, EWhat::Raise, signal, how, {}, false, 0});
}

void FaultySystem::Run(CallNumber at, std::function<void()> action) {
    events_.push_back({at, EWhat::Run, 0, {}, std::move(action), false, 0});
}

void FaultySystem::Shorten(CallNumber at) { events_.push_back({at, EWhat::Shorten, 0, {}, {}, false, 0}); }

void FaultySystem::Answer(CallNumber at, std::uint64_t value) {
    events_.push_back({at, EWhat::Answer, 0, {}, {}, false, value});
}

bool FaultySystem::Fired() const {
    for (const Event& event : events_) {
        if (!event.fired) {
            return false;
        }
    }
    return !events_.empty();
}

long FaultySystem::Calls(yel::ECall kind) const { return calls_[static_cast<std::size_t>(kind)]; }

long FaultySystem::Calls() const { return total_; }

void FaultySystem::Reset() {
    events_.clear();
    for (long& count : calls_) {
        count = 0;
    }
    total_ = 0;
}

FaultySystem::Verdict FaultySystem::Before(yel::ECall kind) {
    Verdict verdict;
    if (inAction_) {
        return verdict;
    }
    const long ofKind = ++calls_[static_cast<std::size_t>(kind)];
    const long ofAll = ++total_;
    // By index: a signal handler may call through the seam meanwhile, and an action may arm
    // further events.
    for (std::size_t index = 0; index < events_.size() && !verdict.fail; ++index) {
        Event& event = events_[index];
        const bool chosen =
            event.at.kind ? *event.at.kind == kind && event.at.nth == ofKind : event.at.nth == ofAll;
        if (event.fired || !chosen) {
            continue;
        }
        event.fired = true;
        switch (event.what) {
        case EWhat::Fail:
            verdict.fail = true;
            verdict.error = event.value;
            break;
        case EWhat::Kill:
            ::raise(SIGKILL);
            std::abort();
        case EWhat::Raise:
            if (event.how == ERaise::InsteadOfTheCall) {
                verdict.fail = true;
                verdict.error = EINTR;
            }
            ::raise(event.value);
            break;
        case EWhat::Run: {
            const std::function<void()> action = event.action;
            inAction_ = true;
            action();
            inAction_ = false;
            break;
        }
        case EWhat::Shorten:
            verdict.shorten = true;
            break;
        case EWhat::Answer:
            verdict.answer = event.answer;
            break;
        }
    }
    return verdict;
}

template <typename Call>
auto FaultySystem::Through(yel::ECall kind, Call call) -> decltype(call()) {
    const Verdict verdict = Before(kind);
    if (verdict.fail) {
        yel::RestoreLastError(verdict.error);
        return -1;
    }
    return call();
}

int FaultySystem::Open(int directory, const char* name, int flags, mode_t mode) {
    return Through(yel::ECall::Open, [&] { return target_.Open(directory, name, flags, mode); });
}

int FaultySystem::LookAt(int directory, const char* name, struct stat& status, int flags) {
    return Through(yel::ECall::LookAt, [&] { return target_.LookAt(directory, name, status, flags); });
}

int FaultySystem::Status(int fd, struct stat& status) {
    return Through(yel::ECall::Status, [&] { return target_.Status(fd, status); });
}

ssize_t FaultySystem::ReadLink(int directory, const char* name, char* target, std::size_t size) {
    return Through(yel::ECall::ReadLink, [&] { return target_.ReadLink(directory, name, target, size); });
}

ssize_t FaultySystem::Read(int fd, void* into, std::size_t size, off_t offset) {
    return Through(yel::ECall::Read, [&] { return target_.Read(fd, into, size, offset); });
}

ssize_t FaultySystem::Write(int fd, const iovec* pieces, int count) {
    const Verdict verdict = Before(yel::ECall::Write);
    if (verdict.fail) {
        yel::RestoreLastError(verdict.error);
        return -1;
    }
    if (verdict.shorten && count > 0 && pieces[0].iov_len > 1) {
        const iovec half = {pieces[0].iov_base, pieces[0].iov_len / 2};
        return target_.Write(fd, &half, 1);
    }
    return target_.Write(fd, pieces, count);
}

off_t FaultySystem::Seek(int fd, off_t offset, int whence) {
    return Through(yel::ECall::Seek, [&] { return target_.Seek(fd, offset, whence); });
}

int FaultySystem::Truncate(int fd, off_t length) {
    return Through(yel::ECall::Truncate, [&] { return target_.Truncate(fd, length); });
}

int FaultySystem::Reserve(int fd, std::size_t size) {
    return Through(yel::ECall::Reserve, [&] { return target_.Reserve(fd, size); });
}

int FaultySystem::FreeSpace(int fd, std::uint64_t& bytes) {
    const Verdict verdict = Before(yel::ECall::FreeSpace);
    if (verdict.fail) {
        yel::RestoreLastError(verdict.error);
        return -1;
    }
    if (verdict.answer) {
        bytes = *verdict.answer;
        return 0;
    }
    return target_.FreeSpace(fd, bytes);
}

int FaultySystem::FullSync(int fd) {
    return Through(yel::ECall::FullSync, [&] { return target_.FullSync(fd); });
}

int FaultySystem::Sync(int fd) {
    return Through(yel::ECall::Sync, [&] { return target_.Sync(fd); });
}

int FaultySystem::StartWriteback(int fd, off_t offset, std::size_t size) {
    return Through(yel::ECall::Writeback, [&] { return target_.StartWriteback(fd, offset, size); });
}

int FaultySystem::Rename(int fromDirectory, const char* from, int toDirectory, const char* to) {
    return Through(yel::ECall::Rename, [&] { return target_.Rename(fromDirectory, from, toDirectory, to); });
}

int FaultySystem::Remove(int directory, const char* name, int flags) {
    return Through(yel::ECall::Remove, [&] { return target_.Remove(directory, name, flags); });
}

int FaultySystem::MakeDirectory(int directory, const char* name, mode_t mode) {
    return Through(yel::ECall::MakeDirectory, [&] { return target_.MakeDirectory(directory, name, mode); });
}

int FaultySystem::Lock(int fd, int operation) {
    return Through(yel::ECall::Lock, [&] { return target_.Lock(fd, operation); });
}

ssize_t FaultySystem::ListAttributes(int fd, char* names, std::size_t size) {
    return Through(yel::ECall::ListAttributes, [&] { return target_.ListAttributes(fd, names, size); });
}

ssize_t FaultySystem::ReadAttribute(int fd, const char* name, void* value, std::size_t size) {
    return Through(yel::ECall::ReadAttribute, [&] { return target_.ReadAttribute(fd, name, value, size); });
}

int FaultySystem::WriteAttribute(int fd, const char* name, const void* value, std::size_t size) {
    return Through(yel::ECall::WriteAttribute, [&] { return target_.WriteAttribute(fd, name, value, size); });
}

int FaultySystem::RemoveAttribute(int fd, const char* name) {
    return Through(yel::ECall::RemoveAttribute, [&] { return target_.RemoveAttribute(fd, name); });
}

int FaultySystem::CarriedOnSave(const char* name) {
    const Verdict verdict = Before(yel::ECall::AttributeIntent);
    if (verdict.fail) {
        yel::RestoreLastError(verdict.error);
        return -1;
    }
    return verdict.answer ? static_cast<int>(*verdict.answer != 0) : target_.CarriedOnSave(name);
}

int FaultySystem::ReadAccessList(int fd, uid_t trusted, yel::AccessList& list) {
    return Through(yel::ECall::ReadAccessList, [&] { return target_.ReadAccessList(fd, trusted, list); });
}

int FaultySystem::WriteAccessList(int fd, const yel::AccessList& list) {
    return Through(yel::ECall::WriteAccessList, [&] { return target_.WriteAccessList(fd, list); });
}

int FaultySystem::ChangeOwner(int fd, uid_t owner, gid_t group) {
    return Through(yel::ECall::ChangeOwner, [&] { return target_.ChangeOwner(fd, owner, group); });
}

int FaultySystem::ChangeMode(int fd, mode_t mode) {
    return Through(yel::ECall::ChangeMode, [&] { return target_.ChangeMode(fd, mode); });
}

int FaultySystem::ChangeFlags(int fd, unsigned flags) {
    return Through(yel::ECall::ChangeFlags, [&] { return target_.ChangeFlags(fd, flags); });
}

int FaultySystem::ListDirectory(int directory, std::vector<std::string>& names) {
    return Through(yel::ECall::ListDirectory, [&] { return target_.ListDirectory(directory, names); });
}

int FaultySystem::FillRandom(void* buffer, std::size_t size) {
    return Through(yel::ECall::Random, [&] { return target_.FillRandom(buffer, size); });
}

bool FaultySystem::IsSetIdExecution() {
    return Before(yel::ECall::SetIdTest).fail || target_.IsSetIdExecution();
}

// A close that fails has still given the descriptor back, as the system's does.
int FaultySystem::Close(int fd) {
    const Verdict verdict = Before(yel::ECall::Close);
    const int result = target_.Close(fd);
    if (verdict.fail) {
        yel::RestoreLastError(verdict.error);
        return -1;
    }
    return result;
}

int FaultySystem::Duplicate(int fd) {
    return Through(yel::ECall::Duplicate, [&] { return target_.Duplicate(fd); });
}

int FaultySystem::SetBlocking(int fd) {
    return Through(yel::ECall::SetBlocking, [&] { return target_.SetBlocking(fd); });
}

char* FaultySystem::WorkingDirectory(char* buffer, std::size_t size) {
    const Verdict verdict = Before(yel::ECall::WorkingDirectory);
    if (verdict.fail) {
        yel::RestoreLastError(verdict.error);
        return nullptr;
    }
    return target_.WorkingDirectory(buffer, size);
}

}  // namespace testkit
