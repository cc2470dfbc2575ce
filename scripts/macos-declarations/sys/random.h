/* <sys/random.h> of macOS, for the syntax-only compile of the macOS branches: getentropy
   alone (getentropy(2)); getrandom is Linux's. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills `buffer` with `size` random bytes, at most 256; 0, or -1 with errno set. */
int getentropy(void* buffer, size_t size);

#ifdef __cplusplus
}
#endif
