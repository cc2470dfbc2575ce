/* <uuid/uuid.h> of macOS, for the syntax-only compile of the macOS branches: the type that
   the membership calls and ACL entries use. Written from Apple's uuid(3) manual page. */
#pragma once

typedef unsigned char uuid_t[16];

#ifdef __cplusplus
extern "C" {
#endif

void uuid_clear(uuid_t uu);
int uuid_compare(const uuid_t uu1, const uuid_t uu2);
void uuid_copy(uuid_t dst, const uuid_t src);
int uuid_is_null(const uuid_t uu);

#ifdef __cplusplus
}
#endif
