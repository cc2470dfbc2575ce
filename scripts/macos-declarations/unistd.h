/* <unistd.h> as macOS has it, for the syntax-only compile of the macOS branches: the
   compiler's own header plus what macOS adds. Written from Apple's manual pages. */
#pragma once

#include_next <unistd.h>

#ifdef __cplusplus
extern "C" {
#endif

/* issetugid(2): nonzero when the process was made set-user-ID or set-group-ID, or took on
   other rights at its start. */
int issetugid(void);

#ifdef __cplusplus
}
#endif
