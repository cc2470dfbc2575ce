#include "app/Privilege.h"

#include <unistd.h>

namespace harlowmere {

Privilege DecidePrivilege() {
    const uid_t user = ::geteuid();
    return Privilege{user, user == 0};
}

}  // namespace harlowmere
