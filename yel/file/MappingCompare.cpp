#include "yel/file/MappingCompare.h"

#include <setjmp.h>
#include <signal.h>

#include <cstring>

namespace yel {

namespace {

/// The comparison under way, as the handler needs it: where the mapping lies, where the
/// comparison goes on after a fault in it, and the action for SIGBUS to put back.
struct Comparison {
    const char* from = nullptr;
    const char* to = nullptr;
    sigjmp_buf resume;
    struct sigaction previous;
};

Comparison gComparison;

// A fault in the mapping ends the comparison. Any other SIGBUS is not ours: the action from
// before is put back, which a fault meets when its instruction runs again after this returns,
// and a signal sent by a program is raised again for.
void OnBusError(int signal, siginfo_t* info, void*) {
    const bool fault =
        info->si_code == BUS_ADRALN || info->si_code == BUS_ADRERR || info->si_code == BUS_OBJERR;
    const char* const address = static_cast<const char*>(info->si_addr);
    if (fault && address >= gComparison.from && address < gComparison.to) {
        siglongjmp(gComparison.resume, 1);
    }
    ::sigaction(signal, &gComparison.previous, nullptr);
    if (!fault) {
        ::raise(signal);
    }
}

}  // namespace

std::optional<bool> MappingHolds(const void* mapped, std::string_view bytes) {
    gComparison.from = static_cast<const char*>(mapped);
    gComparison.to = gComparison.from + bytes.size();
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    // SA_NODEFER leaves the signal mask as it was while the handler runs, so that the jump
    // out of it need not restore the mask, which would cost a call of the system.
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    if (::sigaction(SIGBUS, &action, &gComparison.previous) != 0) {
        return std::nullopt;
    }
    volatile bool same = false;
    if (sigsetjmp(gComparison.resume, 0) == 0) {
        same = std::memcmp(mapped, bytes.data(), bytes.size()) == 0;
    }
    ::sigaction(SIGBUS, &gComparison.previous, nullptr);
    return same;
}

}  // namespace yel
