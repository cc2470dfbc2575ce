#include "yel/InPlaceRewrite.h"

#include <unistd.h>

#include "yel/FileWrite.h"
#include "yel/Platform.h"
#include "yel/PlatformFault.h"
#include "yel/TerminationSignals.h"

namespace yel {

namespace {

bool Rewrite(int fd, const ContentPieces& content) {
    return WriteFromStart(fd, content) && !platform::Fails(platform::ECall::Truncate) &&
           ftruncate(fd, static_cast<off_t>(ContentSize(content))) == 0 && SyncFile(fd);
}

}  // namespace

EReplaceResult RewriteInPlace(int fd, std::string_view originalContent, const ContentPieces& content,
                              const ReplaceOptions& options) {
    if (!platform::ReserveSpace(fd, ContentSize(content))) {
        return EReplaceResult::CannotWrite;
    }
    if (options.beforeCommit && !options.beforeCommit()) {
        return EReplaceResult::Changed;
    }
    const TerminationSignalsBlocked blocked;
    if (Rewrite(fd, content)) {
        return options.afterRewrite && !options.afterRewrite() ? EReplaceResult::Overtaken
                                                               : EReplaceResult::Replaced;
    }
    // Whatever part of the new content got in, the old bytes are what the caller may expect.
    Rewrite(fd, {originalContent});
    return EReplaceResult::CannotWrite;
}

}  // namespace yel
