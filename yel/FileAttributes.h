// Giving a file that replaces another what the other had: owner, group, mode, extended
// attributes and access ACL.
#pragma once

#include <sys/stat.h>

namespace yel {

/// How the keeping of a file's attributes ended.
enum class EKeepResult {
    Kept,
    /// The system refused to give the copy something the original has (an owner or group
    /// the caller may not give, an attribute or ACL it may not set).
    CannotKeep,
    /// A call failed for another reason (an input/output error, no space).
    Failed,
};

/// Gives the file open for writing as `copy` the owner, group and mode in `status` and the
/// extended attributes and ACL of the file open as `original` (of which `status` is the fstat),
/// in that order: owners, attributes and ACL, mode. An ACL that the copy inherited from its
/// directory is removed where the original has none. Call it once the content is written,
/// since a write drops a file capability.
EKeepResult KeepAttributes(int original, const struct stat& status, int copy);

}  // namespace yel
