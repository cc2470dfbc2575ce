#include "yel/file/SystemError.h"

#include <cerrno>

namespace yel {

int LastError() { return errno; }

void RestoreLastError(int error) { errno = error; }

}  // namespace yel
