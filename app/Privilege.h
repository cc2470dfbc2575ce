// Who the tool runs as: root's runs trust less of the file system, and an install that
// lends root's rights to any user is refused.
#pragma once

namespace harlowmere {

/// True when the effective user is root.
bool IsPrivileged();

/// True when the process was started set-user-ID or set-group-ID (the real and effective
/// user or group differ, as the system recorded them at start).
bool IsSetIdExecution();

}  // namespace harlowmere
