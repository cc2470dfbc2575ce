/* Linux's auxiliary vector (getauxval); macOS has no such header. */
#error "<sys/auxv.h> is Linux's: macOS has no auxiliary vector call (use issetugid(2))"
