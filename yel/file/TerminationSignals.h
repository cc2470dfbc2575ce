// The signals that end a run (SIGINT, SIGTERM, SIGHUP): kept from being handled while a step
// that must not be cut short runs; a signal that arrives meanwhile is handled when the step is
// over. The handler that answers them (FileReplace.h) lives beside the blocking.
#pragma once

#include <signal.h>

namespace yel {

/// Blocks the three signals in the calling thread from construction to destruction. Not
/// copyable.
class TerminationSignalsBlocked {
public:
    TerminationSignalsBlocked();
    ~TerminationSignalsBlocked();
    TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
    TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

}  // namespace yel
