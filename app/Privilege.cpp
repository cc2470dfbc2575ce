/*
 * Answers from the process's own IDs and start-up flags; only the last fallback compares IDs as
 * they are now.
 */
#include "app/Privilege.h"

#include <unistd.h>

#ifdef __linux__
#include <sys/auxv.h>
#endif

namespace harlowmere {

bool IsPrivileged() { return ::geteuid() == 0; }

bool IsSetIdExecution() {
#ifdef __APPLE__
    return ::issetugid() != 0;
#elif defined(__linux__)
    return ::getauxval(AT_SECURE) != 0;
#else
    return ::getuid() != ::geteuid() || ::getgid() != ::getegid();
#endif
}

}  // namespace harlowmere
