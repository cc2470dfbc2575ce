/* <membership.h> of macOS, for the syntax-only compile of the macOS branches: the UUID of a
   user or group, as ACL entries name them. Written from Apple's mbr_uid_to_uuid(3) manual
   page. mbr_uuid_to_id is left out on purpose: the page says that it returns an id even for
   a UUID it does not know, made up for the run, so a check must compare UUIDs instead. */
#pragma once

#include <sys/types.h>
#include <uuid/uuid.h>

#ifdef __cplusplus
extern "C" {
#endif

int mbr_uid_to_uuid(uid_t uid, uuid_t uu);
int mbr_gid_to_uuid(gid_t gid, uuid_t uu);
int mbr_check_membership(const uuid_t user, const uuid_t group, int* ismember);

#ifdef __cplusplus
}
#endif
