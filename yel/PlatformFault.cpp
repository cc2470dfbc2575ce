#include "yel/PlatformFault.h"

#include "yel/SystemError.h"

namespace yel {
namespace platform {

namespace {

// The chosen failure; per thread, so that a test's fault never reaches another thread.
struct Fault {
    bool armed = false;
    ECall call = ECall::Sync;
    int nth = 0;
    int error = 0;
    int seen = 0;
    bool fired = false;
};

thread_local Fault tFault;

}  // namespace

void FailCallForTesting(ECall call, int nth, int error) { tFault = Fault{true, call, nth, error, 0, false}; }

bool EndFaultForTesting() {
    const bool fired = tFault.fired;
    tFault = Fault{};
    return fired;
}

bool Fails(ECall call) {
    if (!tFault.armed || tFault.call != call || ++tFault.seen != tFault.nth) {
        return false;
    }
    tFault.fired = true;
    RestoreLastError(tFault.error);
    return true;
}

}  // namespace platform
}  // namespace yel
