#include "yel/file/TerminationSignals.h"

#include <pthread.h>

#include "yel/file/TemporaryFile.h"

namespace yel {

namespace {

const int cTerminationSignals[] = {SIGINT, SIGTERM, SIGHUP};

sigset_t TerminationSignalSet() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : cTerminationSignals) {
        sigaddset(&signals, signal);
    }
    return signals;
}

// SA_RESETHAND has put back the default action, so the signal raised again, which is
// delivered when the handler returns, ends the process as it would have without us.
void RemoveTemporaryFileAndDie(int signal) {
    RemovePendingTemporaryFile();
    ::raise(signal);
}

}  // namespace

// How deeply the calling thread is inside blocks: an inner one finds the signals blocked
// already and leaves the mask to the outermost.
static thread_local int tBlockDepth = 0;

TerminationSignalsBlocked::TerminationSignalsBlocked() {
    if (tBlockDepth++ == 0) {
        const sigset_t blocked = TerminationSignalSet();
        pthread_sigmask(SIG_BLOCK, &blocked, &previous_);
    }
}

TerminationSignalsBlocked::~TerminationSignalsBlocked() {
    if (--tBlockDepth == 0) {
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
}

void RemoveTemporaryFilesOnTermination() {
    struct sigaction action = {};
    action.sa_handler = RemoveTemporaryFileAndDie;
    action.sa_flags = SA_RESETHAND;
    action.sa_mask = TerminationSignalSet();
    for (const int signal : cTerminationSignals) {
        struct sigaction atStart;
        if (::sigaction(signal, nullptr, &atStart) == 0 && atStart.sa_handler != SIG_IGN) {
            ::sigaction(signal, &action, nullptr);
        }
    }
}

}  // namespace yel
