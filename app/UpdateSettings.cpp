#include "app/UpdateSettings.h"

#include <chrono>

namespace harlowmere {

namespace {

#if defined(__APPLE__)
// /var/run is group daemon's to write; /var/db is root's alone.
const char cPrivilegedLockDirectory[] = "/var/db/harlowmere";
#else
const char cPrivilegedLockDirectory[] = "/run/harlowmere";
#endif

// Long enough for another update of the list to finish.
constexpr std::chrono::milliseconds cLockPatience{10000};
// Anyone who may read the list may hold its own lock, so root waits for it only briefly.
constexpr std::chrono::milliseconds cReaderLockPatience{1000};

}  // namespace

UpdateSettings ToolUpdateSettings(const Privilege& privilege) {
    UpdateSettings settings;
    settings.privilege = privilege;
    settings.lock.privilegedDirectory = cPrivilegedLockDirectory;
    settings.lock.patience = cLockPatience;
    settings.lock.readerPatience = cReaderLockPatience;
    return settings;
}

}  // namespace harlowmere
