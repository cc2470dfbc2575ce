#include "app/Signals.h"

#include <signal.h>

#include "yel/FileReplace.h"

namespace harlowmere {

namespace {

const int cInterruptions[] = {SIGINT, SIGTERM, SIGHUP};

// SA_RESETHAND has put back the default action, so the signal raised again, which is
// delivered when the handler returns, ends the process as it would have without us.
void RemoveTemporaryFileAndDie(int signal) {
    yel::RemovePendingTemporaryFile();
    ::raise(signal);
}

void Ignore(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
    struct sigaction action = {};
    action.sa_handler = RemoveTemporaryFileAndDie;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int signal : cInterruptions) {
        sigaddset(&action.sa_mask, signal);
    }
    for (const int signal : cInterruptions) {
        struct sigaction atStart;
        if (::sigaction(signal, nullptr, &atStart) == 0 && atStart.sa_handler != SIG_IGN) {
            ::sigaction(signal, &action, nullptr);
        }
    }
    Ignore(SIGXFSZ);
    Ignore(SIGPIPE);
}

}  // namespace harlowmere
