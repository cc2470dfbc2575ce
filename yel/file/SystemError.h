// Why the last system call failed: the one place where the file layer reads and restores
// errno, so that every caller asks the same way and a signal handler can give it back.
#pragma once

namespace yel {

/// The error of the last failed system call of this thread.
int LastError();

/// Puts back an error read earlier, for code that must not disturb it (a signal handler).
void RestoreLastError(int error);

}  // namespace yel
