/* <copyfile.h> of macOS, for the syntax-only compile of the macOS branches. Written from
   Apple's copyfile(3) manual page; the values are placeholders. */
#pragma once

#include <stdint.h>
#include <sys/types.h>

typedef struct _copyfile_state* copyfile_state_t;
typedef uint32_t copyfile_flags_t;

/* What to copy */
#define COPYFILE_ACL (1u << 0)
#define COPYFILE_STAT (1u << 1)
#define COPYFILE_XATTR (1u << 2)
#define COPYFILE_DATA (1u << 3)
#define COPYFILE_SECURITY (COPYFILE_STAT | COPYFILE_ACL)
#define COPYFILE_METADATA (COPYFILE_SECURITY | COPYFILE_XATTR)
#define COPYFILE_ALL (COPYFILE_METADATA | COPYFILE_DATA)
/* How */
#define COPYFILE_CHECK (1u << 16)
#define COPYFILE_EXCL (1u << 17)
#define COPYFILE_NOFOLLOW_SRC (1u << 18)
#define COPYFILE_NOFOLLOW_DST (1u << 19)
#define COPYFILE_MOVE (1u << 20)
#define COPYFILE_UNLINK (1u << 21)
#define COPYFILE_NOFOLLOW (COPYFILE_NOFOLLOW_SRC | COPYFILE_NOFOLLOW_DST)
#define COPYFILE_CLONE (1u << 24)
#define COPYFILE_CLONE_FORCE (1u << 25)

/* copyfile_state_get and copyfile_state_set */
#define COPYFILE_STATE_SRC_FD 1
#define COPYFILE_STATE_DST_FD 3
#define COPYFILE_STATE_STATUS_CB 6
#define COPYFILE_STATE_STATUS_CTX 7
#define COPYFILE_STATE_COPIED 8
#define COPYFILE_STATE_XATTRNAME 10
#define COPYFILE_STATE_WAS_CLONED 11

/* The status callback: what is copied, at which stage, and what to do next. */
#define COPYFILE_COPY_DATA 4
#define COPYFILE_COPY_XATTR 5
#define COPYFILE_START 1
#define COPYFILE_FINISH 2
#define COPYFILE_ERR 3
#define COPYFILE_PROGRESS 4
#define COPYFILE_CONTINUE 0
#define COPYFILE_SKIP 1
#define COPYFILE_QUIT 2
typedef int (*copyfile_callback_t)(int what, int stage, copyfile_state_t state, const char* src,
                                   const char* dst, void* ctx);

#ifdef __cplusplus
extern "C" {
#endif

int copyfile(const char* from, const char* to, copyfile_state_t state, copyfile_flags_t flags);
int fcopyfile(int from, int to, copyfile_state_t state, copyfile_flags_t flags);
copyfile_state_t copyfile_state_alloc(void);
int copyfile_state_free(copyfile_state_t state);
int copyfile_state_get(copyfile_state_t state, uint32_t flag, void* dst);
int copyfile_state_set(copyfile_state_t state, uint32_t flag, const void* src);

#ifdef __cplusplus
}
#endif
