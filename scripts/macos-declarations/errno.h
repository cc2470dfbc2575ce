/* <errno.h> as macOS has it, for the syntax-only compile of the macOS branches: the
   compiler's own header plus the value that macOS adds. The value is a placeholder. */
#pragma once

#include_next <errno.h>

/* getxattr(2) and its kin: the file has no attribute of that name (Linux says ENODATA). */
#define ENOATTR 0x7201
