/*
 * Lowers the process's soft RLIMIT_FSIZE and later undoes each step in reverse order.
 */
#include "tests/support/FileSizeLimit.h"

#include <csignal>

namespace testkit {

ScopedFileSizeLimit::ScopedFileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    // Keeping the hard limit lets the destructor raise the soft one again without privileges.
    const rlimit limit = {bytes, previous_.rlim_max};
    setrlimit(RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
}

}  // namespace testkit
