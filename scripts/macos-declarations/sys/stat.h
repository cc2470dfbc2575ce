/* <sys/stat.h> as macOS has it, for the syntax-only compile of the macOS branches: the
   struct stat of stat(2) (64-bit inodes, the times as timespecs named st_atimespec and so
   on, the birth time, the file flags and the generation number), the file flags of
   chflags(2), and the compiler's own header for the calls and the mode bits, which are the
   same on both systems. Written from Apple's stat(2) and chflags(2) manual pages; the flag
   values are placeholders.

   Linux's struct, with st_atim, st_mtim and st_ctim, is kept out by its include guard, so
   that code for macOS that names one of those fails here as it would on a Mac. */
#pragma once

#include <stdint.h>
#include <sys/types.h>
#include <time.h>

/* The guard of the C library's own struct stat (and of its struct stat64): defined here, the
   C library's <sys/stat.h> and <fcntl.h> declare the calls on this struct instead. */
#define _BITS_STRUCT_STAT_H 1

struct stat {
    dev_t st_dev;                     /* device of the file system that holds the file */
    mode_t st_mode;                   /* type and permission bits */
    nlink_t st_nlink;                 /* hard links */
    ino_t st_ino;                     /* file serial number */
    uid_t st_uid;                     /* owner */
    gid_t st_gid;                     /* group */
    dev_t st_rdev;                    /* device, for a device file */
    struct timespec st_atimespec;     /* last access */
    struct timespec st_mtimespec;     /* last change of the data */
    struct timespec st_ctimespec;     /* last change of the status */
    struct timespec st_birthtimespec; /* creation */
    off_t st_size;                    /* size in bytes */
    blkcnt_t st_blocks;               /* blocks allocated */
    blksize_t st_blksize;             /* preferred block size for input and output */
    uint32_t st_flags;                /* file flags, chflags(2) */
    uint32_t st_gen;                  /* file generation number */
    int32_t st_lspare;                /* reserved */
    int64_t st_qspare[2];             /* reserved */
};

/* The seconds of the times, by their traditional names. */
#define st_atime st_atimespec.tv_sec
#define st_mtime st_mtimespec.tv_sec
#define st_ctime st_ctimespec.tv_sec
#define st_birthtime st_birthtimespec.tv_sec

#include_next <sys/stat.h>

/* chflags(2): flags that the owner or root may set or clear... */
#define UF_NODUMP 0x00000001    /* do not dump the file */
#define UF_IMMUTABLE 0x00000002 /* the file may not be changed */
#define UF_APPEND 0x00000004    /* the file may only be appended to */
#define UF_OPAQUE 0x00000008    /* the directory is opaque in a union stack */
#define UF_HIDDEN 0x00008000    /* not meant to be shown to the user */
/* ...and those that only root may. */
#define SF_ARCHIVED 0x00010000  /* the file has been archived */
#define SF_IMMUTABLE 0x00020000 /* the file may not be changed */
#define SF_APPEND 0x00040000    /* the file may only be appended to */
