/* <membership.h> of macOS, for the syntax-only compile of the macOS branches: the user or
   group behind the UUID of an ACL entry. Written from Apple's mbr_uid_to_uuid(3) manual
   page; the values are placeholders. */
#pragma once

#include <sys/types.h>
#include <uuid/uuid.h>

/* id_type of mbr_uuid_to_id */
#define ID_TYPE_UID 0
#define ID_TYPE_GID 1

#ifdef __cplusplus
extern "C" {
#endif

int mbr_uid_to_uuid(uid_t uid, uuid_t uu);
int mbr_gid_to_uuid(gid_t gid, uuid_t uu);
int mbr_uuid_to_id(const uuid_t uu, id_t* id, int* id_type);
int mbr_check_membership(const uuid_t user, const uuid_t group, int* ismember);

#ifdef __cplusplus
}
#endif
