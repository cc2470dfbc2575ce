// Replacing the whole content of a file so that a crash or a failed write never leaves it
// half-written: the configuration writer and the update command both write through it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace yel {

/// How a whole-file replacement ended. On every outcome but Replaced the file is untouched
/// and no temporary file is left behind.
enum class EReplaceResult {
    Replaced,
    /// The file could not be opened for writing, or no temporary file could be made beside it.
    CannotOpen,
    /// Writing, syncing or renaming the new content, or keeping the old owner, failed.
    CannotWrite,
};

/// Gives `path` exactly the `size` bytes at `data`. The bytes go to a new temporary file in
/// the same directory (with the old file's permission bits and, where allowed, its owner
/// and group), which is synced and renamed over the old file. A symbolic link is followed,
/// so the link stays a link and its target is replaced. An existing file that the caller
/// may not write is refused before anything is made.
EReplaceResult ReplaceFileContent(const std::string& path, const void* data, std::size_t size);

/// As above, with the content given as consecutive pieces, so that a text assembled from
/// parts is written without first being copied into one block.
EReplaceResult ReplaceFileContent(const std::string& path, const std::vector<std::string_view>& pieces);

}  // namespace yel
