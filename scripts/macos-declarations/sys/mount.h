/* <sys/mount.h> of macOS, for the syntax-only compile of the macOS branches: the file system
   statistics of statfs(2), in the layout of 64-bit inodes (_DARWIN_FEATURE_64_BIT_INODE, the
   default). Written from Apple's statfs(2) manual page. Not the compiler's own header, which
   declares Linux's mount(2). */
#pragma once

#include <stdint.h>
/* MAXPATHLEN, which the page has statfs(2) users include first. */
#include <sys/param.h>
/* fsid_t, which macOS's <sys/types.h> declares as the C library's does. */
#include <sys/types.h>

#define MFSTYPENAMELEN 16
#define MNAMELEN MAXPATHLEN

struct statfs {
    uint32_t f_bsize;                  /* fundamental file system block size */
    int32_t f_iosize;                  /* optimal transfer block size */
    uint64_t f_blocks;                 /* total data blocks in the file system */
    uint64_t f_bfree;                  /* free blocks */
    uint64_t f_bavail;                 /* free blocks available to a non-superuser */
    uint64_t f_files;                  /* total file nodes */
    uint64_t f_ffree;                  /* free file nodes */
    fsid_t f_fsid;                     /* file system id */
    uid_t f_owner;                     /* user that mounted the file system */
    uint32_t f_type;                   /* type of file system */
    uint32_t f_flags;                  /* copy of the mount's exported flags */
    uint32_t f_fssubtype;              /* file system subtype */
    char f_fstypename[MFSTYPENAMELEN]; /* file system type name */
    char f_mntonname[MAXPATHLEN];      /* directory on which it is mounted */
    char f_mntfromname[MAXPATHLEN];    /* mounted file system */
    uint32_t f_reserved[8];            /* reserved */
};

#ifdef __cplusplus
extern "C" {
#endif

int statfs(const char* path, struct statfs* buf);
int fstatfs(int fd, struct statfs* buf);

#ifdef __cplusplus
}
#endif
