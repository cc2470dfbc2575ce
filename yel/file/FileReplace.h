// Replacing the whole content of a file so that a crash or a failed write never leaves it
// half-written: the configuration writer and the update command both write through it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "yel/file/FileFailure.h"
#include "yel/file/FileWrite.h"
#include "yel/file/OpenedFile.h"

namespace yel {

/// How a whole-file replacement ended. On every outcome but Replaced and Overtaken the file
/// holds its old bytes; on every one no temporary file is left behind.
enum class EReplaceResult {
    Replaced,
    /// The file or its directory could not be opened for writing, or no temporary file could
    /// be made.
    CannotOpen,
    /// Writing, syncing, renaming, or keeping owner, group, mode, attributes or ACL failed.
    CannotWrite,
    /// The caller's check right before the commit said no; nothing was written.
    Changed,
    /// The file was rewritten in place, but the caller's check afterwards found that it no
    /// longer stood under its name: another program had put a new file there meanwhile, and
    /// the new content went to the file it replaced, not to the one named now.
    Overtaken,
};

/// How a replacement may go and what it must check.
struct ReplaceOptions {
    /// Only by rename, never rewritten in place (a privileged caller: root's update stays atomic).
    bool renameOnly = false;
    /// Called right before the commit (the rename, or the in-place write); false abandons the
    /// replacement with Changed, the temporary file removed. May be empty.
    std::function<bool()> beforeCommit;
    /// Called once a rewrite in place has written and synced the new content; false makes the
    /// result Overtaken. May be empty.
    std::function<bool()> afterRewrite;
    /// Where a replacement that ends CannotOpen or CannotWrite tells which step failed and
    /// why. May be null.
    FileFailure* failure = nullptr;
    /// Told, once the new content is in place, the name of each extended attribute that the
    /// file no longer has: one that the system refused to the new file and says a file saved
    /// in place of its original need not carry (such as those it manages itself, which it may
    /// refuse even to root). Only a replacement by rename alone goes without one; otherwise
    /// the file is rewritten in place and keeps it. May be empty: left out untold.
    std::function<void(const std::string& attribute)> attributeLeftOut;
};

/// Gives the entry `name` (one path component) of the open directory `directory` exactly
/// the pieces of `content`, which may be slices of `originalContent`. `original` is a
/// readable descriptor of the regular file that was read under that name (its owner, group,
/// mode, extended attributes and ACL go to the new content), or -1 when the entry does not
/// exist yet (a new file, mode 0666 less the umask); `originalContent` is the caller's copy
/// of what it read from `original` (empty for a new file), which a failed rewrite in place
/// puts back.
///
/// The new content goes to a temporary file in the same directory, which is synced and
/// renamed over the entry. The entry is refused (CannotOpen) unless it can be opened for
/// writing as the same file as `original`. Without `renameOnly` the file is rewritten in
/// place instead when a rename would lose something: the owner or group cannot be given, an
/// attribute, the ACL or a file flag cannot be set, the file has more than one hard link, or
/// the directory refuses a temporary file for lack of permission. A failure of the in-place write puts the
/// old bytes back; only a crash during it can leave a mixture.
EReplaceResult ReplaceFileContentAt(int directory, const std::string& name, int original,
                                    std::string_view originalContent, const ContentPieces& content,
                                    const ReplaceOptions& options = {});

/// Gives the file that `file` opened (OpenedFile.h), of which `read` is the whole content as
/// read, exactly the pieces of `content`, which may be slices of `read`; by rename only with
/// `options.renameOnly`. The caller holds the file's lock (FileLock.h) and runs as the user
/// `caller`. Removes the temporary files that killed runs left beside the file first; and
/// right before the commit gives up with Changed, writing nothing, when the name no longer
/// names the opened file or the file no longer holds `read` (the name is looked at before and
/// after the content), and then asks `options.beforeCommit`, when there is one. After a
/// rewrite in place the name is looked at once more: Overtaken when it names another file.
/// A failure tells its step in `options.failure` when that is not null;
/// `options.attributeLeftOut` is told each extended attribute that the new file goes without.
EReplaceResult ReplaceFileContent(const OpenedFile& file, std::string_view read, const ContentPieces& content,
                                  uid_t caller, const ReplaceOptions& options);

/// By path, for the configuration writer, which runs as the user `caller`: links are followed
/// so that a link stays a link and its target is replaced; a missing file is created. When
/// `caller` is root, the way there must keep root's rules for the driver's list
/// (OpenedFile.h: no link that another user owns, no directory that others can change on the
/// way), or nothing is written and the result is CannotOpen. Removes the temporary files that
/// killed runs left beside the file, then calls the routine above with the file's bytes as
/// they are now, by rename only when `caller` is root. A failure tells its step in `failure`
/// when that is not null (EFileStep::Reach when the path cannot be walked or root's rules
/// refuse it, with the refusal in words). An attribute that the new file goes without
/// (ReplaceOptions) is left out untold: the writer has no one to tell.
EReplaceResult ReplaceFileContent(const std::string& path, const void* data, std::size_t size, uid_t caller,
                                  FileFailure* failure = nullptr);

}  // namespace yel
