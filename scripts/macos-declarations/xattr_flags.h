/* <xattr_flags.h> of macOS, for the syntax-only compile of the macOS branches: whether a copy
   of a file made for a given purpose (an intent) is to carry an extended attribute. Written
   from Apple's xattr_name_with_flags(3) manual page; the values are placeholders. */
#pragma once

/* An integral type that says what the copy is for. */
typedef unsigned int xattr_operation_intent_t;

/* A plain copy, as with cp. */
#define XATTR_OPERATION_INTENT_COPY 1
/* A save (a "safe save"): the copy may replace the original, with content that changed. */
#define XATTR_OPERATION_INTENT_SAVE 2
/* The object is shared or exported. */
#define XATTR_OPERATION_INTENT_SHARE 3

#ifdef __cplusplus
extern "C" {
#endif

/* Whether the attribute `name` is to be carried by a copy made for `intent`. */
int xattr_preserve_for_intent(const char* name, xattr_operation_intent_t intent);

#ifdef __cplusplus
}
#endif
