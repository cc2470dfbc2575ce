#include "yel/InPlaceRewrite.h"

#include "yel/FileWrite.h"
#include "yel/Platform.h"
#include "yel/System.h"
#include "yel/TerminationSignals.h"

namespace yel {

namespace {

bool Rewrite(int fd, const ContentPieces& content) {
    return WriteFromStart(fd, content) &&
           CurrentSystem().Truncate(fd, static_cast<off_t>(ContentSize(content))) == 0 && SyncFile(fd);
}

}  // namespace

EReplaceResult RewriteInPlace(int fd, std::string_view originalContent, const ContentPieces& content,
                              const ReplaceOptions& options) {
    // The room is judged before the reservation takes its part of it.
    if (!platform::HasRoomToOverwrite(fd, originalContent.size(), ContentSize(content)) ||
        !platform::ReserveSpace(fd, ContentSize(content))) {
        return EReplaceResult::CannotWrite;
    }
    if (options.beforeCommit && !options.beforeCommit()) {
        return EReplaceResult::Changed;
    }
    const TerminationSignalsBlocked blocked;
    if (Rewrite(fd, content)) {
        return EReplaceResult::Replaced;
    }
    // Whatever part of the new content got in, the old bytes are what the caller may expect.
    Rewrite(fd, {originalContent});
    return EReplaceResult::CannotWrite;
}

}  // namespace yel
