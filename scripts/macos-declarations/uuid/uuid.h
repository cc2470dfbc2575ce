/* <uuid/uuid.h> of macOS, for the syntax-only compile of the macOS branches: the type that
   the membership calls and ACL entries use. Written from Apple's uuid(3), uuid_compare(3) and uuid_unparse(3)
   manual pages, which take the UUIDs without const. */
#pragma once

typedef unsigned char uuid_t[16];

#ifdef __cplusplus
extern "C" {
#endif

void uuid_clear(uuid_t uu);
int uuid_compare(uuid_t uu1, uuid_t uu2);
void uuid_copy(uuid_t dst, uuid_t src);
int uuid_is_null(uuid_t uu);
void uuid_unparse(uuid_t uu, char* out);
void uuid_unparse_lower(uuid_t uu, char* out);
void uuid_unparse_upper(uuid_t uu, char* out);

#ifdef __cplusplus
}
#endif
