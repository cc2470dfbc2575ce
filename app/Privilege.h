// Who the tool runs as, decided once when a run starts and handed to everything that depends
// on it: root's runs trust less of the file system.
#pragma once

#include <sys/types.h>

namespace harlowmere {

/// The user that a run acts as.
struct Privilege {
    /// The effective user, who owns the files that the run makes.
    uid_t user;
    /// True when that user is root.
    bool privileged;
};

/// The process's own, as the system tells it now.
Privilege DecidePrivilege();

}  // namespace harlowmere
