// The signals that end a run (SIGINT, SIGTERM, SIGHUP): kept from being handled while a step
// that must not be cut short runs; a signal that arrives meanwhile is handled when the step is
// over. The handler that answers them lives beside the blocking.
#pragma once

#include <signal.h>

namespace yel {

/// Blocks the three signals in the calling thread from construction to destruction; within
/// another block it finds them blocked and changes nothing. Not copyable.
class TerminationSignalsBlocked {
public:
    TerminationSignalsBlocked();
    ~TerminationSignalsBlocked();
    TerminationSignalsBlocked(const TerminationSignalsBlocked&) = delete;
    TerminationSignalsBlocked& operator=(const TerminationSignalsBlocked&) = delete;

private:
    sigset_t previous_;
};

/// For SIGINT, SIGTERM and SIGHUP, unless they were ignored at start (as under nohup):
/// removes the temporary file of a replacement in progress (TemporaryFile.h), then ends the
/// process by the same signal. Call once, at the start of main.
void RemoveTemporaryFilesOnTermination();

}  // namespace yel
