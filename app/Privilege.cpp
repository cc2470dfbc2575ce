#include "app/Privilege.h"

#include <unistd.h>

namespace harlowmere {

bool IsPrivileged() { return ::geteuid() == 0; }

}  // namespace harlowmere
