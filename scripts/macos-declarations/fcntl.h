/* <fcntl.h> as macOS has it, for the syntax-only compile of the macOS branches: the
   compiler's own header, plus the requests of fcntl(2) that macOS adds, less what only
   Linux has. Written from Apple's fcntl(2) manual page; the values are placeholders. */
#pragma once

/* First, so that the C library's <fcntl.h>, which brings the mode bits of <sys/stat.h>,
   finds macOS's struct stat in place of its own. */
#include <sys/stat.h>

#include_next <fcntl.h>

#include <sys/types.h>

/* Like fsync(2), then asks the drive to write its buffers to the permanent storage. */
#define F_FULLFSYNC 0x7101
/* Like fsync(2), with a barrier: earlier writes reach the storage before later ones. */
#define F_BARRIERFSYNC 0x7102
/* Turns the data cache of the file off (argument nonzero) or on (zero). */
#define F_NOCACHE 0x7103
/* Writes the path of the open file into a buffer of MAXPATHLEN bytes. */
#define F_GETPATH 0x7104
/* Reserves storage for the file, as the fstore_t that the argument points to says. */
#define F_PREALLOCATE 0x7105

/* fst_flags of F_PREALLOCATE: allocate contiguous space; allocate all or nothing. */
#define F_ALLOCATECONTIG 0x00000002
#define F_ALLOCATEALL 0x00000004
/* fst_posmode of F_PREALLOCATE: fst_offset counts from the physical end of the file, and
   fst_length is the number of bytes to add beyond it; or the offset is a volume offset. */
#define F_PEOFPOSMODE 3
#define F_VOLPOSMODE 4

typedef struct fstore {
    unsigned int fst_flags; /* in: F_ALLOCATECONTIG, F_ALLOCATEALL */
    int fst_posmode;        /* in: F_PEOFPOSMODE or F_VOLPOSMODE */
    off_t fst_offset;       /* in: start of the region */
    off_t fst_length;       /* in: size of the region */
    off_t fst_bytesalloc;   /* out: bytes allocated */
} fstore_t;

/* open(2): open a directory only to look up names in it (with O_DIRECTORY implied). */
#define O_SEARCH 0x40100000

/* Linux's alone: code that tests for them must find them missing, as on macOS. */
#undef O_PATH
#undef O_TMPFILE
#undef O_DIRECT
#undef O_NOATIME
#undef O_LARGEFILE
#undef AT_EMPTY_PATH
#undef SYNC_FILE_RANGE_WAIT_BEFORE
#undef SYNC_FILE_RANGE_WRITE
#undef SYNC_FILE_RANGE_WAIT_AFTER
#undef FALLOC_FL_KEEP_SIZE
#undef FALLOC_FL_PUNCH_HOLE
#pragma GCC poison fallocate posix_fallocate posix_fadvise sync_file_range readahead
