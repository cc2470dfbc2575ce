#include "yel/file/InPlaceRewrite.h"

#include "yel/file/FileWrite.h"
#include "yel/file/Platform.h"
#include "yel/file/System.h"
#include "yel/file/SystemError.h"
#include "yel/file/TerminationSignals.h"

namespace yel {

namespace {

// Gives the file `content`; the step that failed, with errno telling why, or EFileStep::None.
EFileStep Rewrite(int fd, const ContentPieces& content) {
    if (!WriteFromStart(fd, content)) {
        return EFileStep::WriteInPlace;
    }
    if (CurrentSystem().Truncate(fd, static_cast<off_t>(ContentSize(content))) != 0) {
        return EFileStep::TruncateInPlace;
    }
    return SyncFile(fd) ? EFileStep::None : EFileStep::SyncInPlace;
}

}  // namespace

EReplaceResult RewriteInPlace(int fd, std::string_view originalContent, const ContentPieces& content,
                              const ReplaceOptions& options) {
    // The room is judged before the reservation takes its part of it.
    if (!platform::HasRoomToOverwrite(fd, originalContent.size(), ContentSize(content)) ||
        !platform::ReserveSpace(fd, ContentSize(content))) {
        RecordFailure(options.failure, EFileStep::Reserve, LastError());
        return EReplaceResult::CannotWrite;
    }
    if (options.beforeCommit && !options.beforeCommit()) {
        return EReplaceResult::Changed;
    }
    const TerminationSignalsBlocked blocked;
    const EFileStep failed = Rewrite(fd, content);
    if (failed == EFileStep::None) {
        return options.afterRewrite && !options.afterRewrite() ? EReplaceResult::Overtaken
                                                               : EReplaceResult::Replaced;
    }
    RecordFailure(options.failure, failed, LastError());
    // Whatever part of the new content got in, the old bytes are what the caller may expect.
    if (Rewrite(fd, {originalContent}) != EFileStep::None && options.failure != nullptr) {
        options.failure->notRestored = true;
        options.failure->restoreError = LastError();
    }
    return EReplaceResult::CannotWrite;
}

}  // namespace yel
