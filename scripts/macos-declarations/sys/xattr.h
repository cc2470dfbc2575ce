/* <sys/xattr.h> of macOS, for the syntax-only compile of the macOS branches: the calls
   take a position (used only for the resource fork) and options besides Linux's
   arguments. Written from Apple's getxattr(2), setxattr(2), listxattr(2) and
   removexattr(2) manual pages; the values are placeholders. Not the compiler's own header,
   which declares Linux's argument lists. */
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

/* options */
#define XATTR_NOFOLLOW 0x0001        /* do not follow a symbolic link */
#define XATTR_CREATE 0x0002          /* fail when the attribute exists */
#define XATTR_REPLACE 0x0004         /* fail when the attribute does not exist */
#define XATTR_NOSECURITY 0x0008      /* set or remove the ACL too */
#define XATTR_SHOWCOMPRESSION 0x0020 /* show the attributes of a compressed file */

#define XATTR_MAXNAMELEN 127
#define XATTR_FINDERINFO_NAME "com.apple.FinderInfo"
#define XATTR_RESOURCEFORK_NAME "com.apple.ResourceFork"

#ifdef __cplusplus
extern "C" {
#endif

ssize_t getxattr(const char* path, const char* name, void* value, size_t size, uint32_t position,
                 int options);
ssize_t fgetxattr(int fd, const char* name, void* value, size_t size, uint32_t position, int options);
int setxattr(const char* path, const char* name, const void* value, size_t size, uint32_t position,
             int options);
int fsetxattr(int fd, const char* name, const void* value, size_t size, uint32_t position, int options);
int removexattr(const char* path, const char* name, int options);
int fremovexattr(int fd, const char* name, int options);
ssize_t listxattr(const char* path, char* namebuf, size_t size, int options);
ssize_t flistxattr(int fd, char* namebuf, size_t size, int options);

#ifdef __cplusplus
}
#endif
