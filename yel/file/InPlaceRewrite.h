// Rewriting a file's content in its own inode, as a careful editor does, for the cases where
// a replacement by rename would lose what the file had (its owner, group, attributes, or a
// second hard link).
#pragma once

#include <string_view>

#include "yel/file/FileReplace.h"
#include "yel/file/FileWrite.h"

namespace yel {

/// Gives the file open for writing as `fd` exactly the pieces of `content`. `originalContent`
/// is the caller's copy of the file's old bytes: a failure of the write, the truncation or
/// the sync puts them back. Where overwriting can need new blocks (macOS), the volume must
/// have room for the old and the new content, and space for the content is reserved where the
/// system can, so that a full disk mostly fails before anything changes; SIGINT, SIGTERM and
/// SIGHUP wait while the file is being written. Once it is written and synced,
/// `options.afterRewrite` may still turn the result into Overtaken.
EReplaceResult RewriteInPlace(int fd, std::string_view originalContent, const ContentPieces& content,
                              const ReplaceOptions& options);

}  // namespace yel
