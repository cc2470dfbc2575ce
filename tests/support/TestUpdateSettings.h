// The settings of an update that a test runs in its own process: the tool's own, but with
// root's lock files in a folder of the test's and waits short enough that a case of a held
// lock ends at once. A header alone, since it needs the tool's library, which its users link.
#pragma once

#include <chrono>
#include <string>

#include "app/Privilege.h"
#include "app/UpdateSettings.h"

namespace testkit {

/// The tool's settings for a run with the privilege of the process that asks, with root's
/// lock files in `lockFolder` (made on first use, so its parent must be root's) and waits
/// of 200 ms for a lock and of 50 ms for the list's own lock under privilege.
inline harlowmere::UpdateSettings TestUpdateSettings(const std::string& lockFolder) {
    harlowmere::UpdateSettings settings = harlowmere::ToolUpdateSettings(harlowmere::DecidePrivilege());
    settings.lock.privilegedDirectory = lockFolder;
    settings.lock.patience = std::chrono::milliseconds(200);
    settings.lock.readerPatience = std::chrono::milliseconds(50);
    return settings;
}

}  // namespace testkit
