/* <sys/acl.h> of macOS, for the syntax-only compile of the macOS branches: the extended
   ACLs (NFSv4-style entries that allow or deny, each naming a user or group by UUID).
   Written from Apple's acl(3), acl_get_entry(3), acl_get_fd(3), acl_set_fd(3),
   acl_get_permset(3), acl_get_perm_np(3), acl_get_flagset_np(3), acl_get_tag_type(3),
   acl_get_qualifier(3), acl_to_text(3), acl_dup(3) and acl_free(3) manual pages; the values
   are placeholders. */
#pragma once

#include <sys/types.h>

#define ACL_MAX_ENTRIES 128

typedef struct _acl* acl_t;
typedef struct _acl_entry* acl_entry_t;
typedef struct _acl_permset* acl_permset_t;
typedef struct _acl_flagset* acl_flagset_t;

typedef enum {
    ACL_TYPE_EXTENDED = 0x00000100,
    ACL_TYPE_ACCESS = 0x00000000,
    ACL_TYPE_DEFAULT = 0x00000001,
    ACL_TYPE_AFS = 0x00000002,
    ACL_TYPE_CODA = 0x00000003,
    ACL_TYPE_NTFS = 0x00000004,
    ACL_TYPE_NWFS = 0x00000005
} acl_type_t;

typedef enum { ACL_UNDEFINED_TAG = 0, ACL_EXTENDED_ALLOW = 1, ACL_EXTENDED_DENY = 2 } acl_tag_t;

typedef enum {
    ACL_READ_DATA = 1 << 1,
    ACL_LIST_DIRECTORY = 1 << 1,
    ACL_WRITE_DATA = 1 << 2,
    ACL_ADD_FILE = 1 << 2,
    ACL_EXECUTE = 1 << 3,
    ACL_SEARCH = 1 << 3,
    ACL_DELETE = 1 << 4,
    ACL_APPEND_DATA = 1 << 5,
    ACL_ADD_SUBDIRECTORY = 1 << 5,
    ACL_DELETE_CHILD = 1 << 6,
    ACL_READ_ATTRIBUTES = 1 << 7,
    ACL_WRITE_ATTRIBUTES = 1 << 8,
    ACL_READ_EXTATTRIBUTES = 1 << 9,
    ACL_WRITE_EXTATTRIBUTES = 1 << 10,
    ACL_READ_SECURITY = 1 << 11,
    ACL_WRITE_SECURITY = 1 << 12,
    ACL_CHANGE_OWNER = 1 << 13,
    ACL_SYNCHRONIZE = 1 << 20
} acl_perm_t;

typedef enum {
    ACL_FLAG_DEFER_INHERIT = 1 << 0,
    ACL_FLAG_NO_INHERIT = 1 << 17,
    ACL_ENTRY_INHERITED = 1 << 4,
    ACL_ENTRY_FILE_INHERIT = 1 << 5,
    ACL_ENTRY_DIRECTORY_INHERIT = 1 << 6,
    ACL_ENTRY_LIMIT_INHERIT = 1 << 7,
    ACL_ENTRY_ONLY_INHERIT = 1 << 8
} acl_flag_t;

/* entry_id of acl_get_entry */
#define ACL_FIRST_ENTRY 0
#define ACL_NEXT_ENTRY (-1)
#define ACL_LAST_ENTRY (-2)

#ifdef __cplusplus
extern "C" {
#endif

acl_t acl_init(int count);
acl_t acl_dup(acl_t acl);
int acl_free(void* obj_p);
int acl_valid(acl_t acl);

acl_t acl_get_fd(int fd);
acl_t acl_get_fd_np(int fd, acl_type_t type);
acl_t acl_get_file(const char* path_p, acl_type_t type);
acl_t acl_get_link_np(const char* path_p, acl_type_t type);
int acl_set_fd(int fd, acl_t acl);
int acl_set_fd_np(int fd, acl_t acl, acl_type_t acl_type);
int acl_set_file(const char* path_p, acl_type_t type, acl_t acl);
int acl_set_link_np(const char* path_p, acl_type_t type, acl_t acl);

int acl_get_entry(acl_t acl, int entry_id, acl_entry_t* entry_p);
int acl_create_entry(acl_t* acl_p, acl_entry_t* entry_p);
int acl_delete_entry(acl_t acl, acl_entry_t entry_d);
int acl_copy_entry(acl_entry_t dest_d, acl_entry_t src_d);

int acl_get_tag_type(acl_entry_t entry_d, acl_tag_t* tag_type_p);
int acl_set_tag_type(acl_entry_t entry_d, acl_tag_t tag_type);
void* acl_get_qualifier(acl_entry_t entry_d);
int acl_set_qualifier(acl_entry_t entry_d, const void* tag_qualifier_p);

int acl_get_permset(acl_entry_t entry_d, acl_permset_t* permset_p);
int acl_set_permset(acl_entry_t entry_d, acl_permset_t permset_d);
int acl_get_perm_np(acl_permset_t permset_d, acl_perm_t perm);
int acl_add_perm(acl_permset_t permset_d, acl_perm_t perm);
int acl_delete_perm(acl_permset_t permset_d, acl_perm_t perm);
int acl_clear_perms(acl_permset_t permset_d);

int acl_get_flagset_np(void* obj_p, acl_flagset_t* flagset_p);
int acl_set_flagset_np(void* obj_p, acl_flagset_t flagset_d);
int acl_get_flag_np(acl_flagset_t flagset_d, acl_flag_t flag);
int acl_add_flag_np(acl_flagset_t flagset_d, acl_flag_t flag);
int acl_delete_flag_np(acl_flagset_t flagset_d, acl_flag_t flag);
int acl_clear_flags_np(acl_flagset_t flagset_d);

char* acl_to_text(acl_t acl, ssize_t* len_p);
acl_t acl_from_text(const char* buf_p);

#ifdef __cplusplus
}
#endif
