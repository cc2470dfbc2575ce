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

/* chflags(2): sets the file flags (UF_HIDDEN, UF_NODUMP, ... of <sys/stat.h>). */
int chflags(const char* path, unsigned int flags);
int fchflags(int fd, unsigned int flags);

#ifdef __cplusplus
}
#endif

/* Linux's alone (macOS has pipe(2) and fcntl(2)'s FD_CLOEXEC; getuid(2) and geteuid(2)):
   a macOS branch that calls them fails here. */
#pragma GCC poison pipe2 getresuid getresgid
