/* <errno.h> as macOS has it, for the syntax-only compile of the macOS branches: the
   compiler's own header plus the value that macOS adds, and the two that macOS keeps apart
   where Linux has one number for both. Written from Apple's intro(2) and getxattr(2)
   manual pages; ENOATTR's value is a placeholder. */
#pragma once

#include_next <errno.h>

/* getxattr(2) and its kin: the file has no attribute of that name (Linux says ENODATA). */
#define ENOATTR 0x7201

/* intro(2): "Not supported" (45), for the type of object, and "Operation not supported on
   socket" (102), which file systems return too. Linux gives both the number 95, so that a
   test for one of them alone passes there and misses the other on a Mac. */
#undef ENOTSUP
#undef EOPNOTSUPP
#define ENOTSUP 45
#define EOPNOTSUPP 102
