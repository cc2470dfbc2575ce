#include "app/Signals.h"

#include <signal.h>

#include "yel/file/TerminationSignals.h"

namespace harlowmere {

namespace {

void Ignore(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
}

}  // namespace

void InstallSignalHandlers() {
    yel::RemoveTemporaryFilesOnTermination();
    Ignore(SIGXFSZ);
    Ignore(SIGPIPE);
}

}  // namespace harlowmere
