// Who the tool runs as: root's runs trust less of the file system.
#pragma once

namespace harlowmere {

/// True when the effective user is root.
bool IsPrivileged();

}  // namespace harlowmere
