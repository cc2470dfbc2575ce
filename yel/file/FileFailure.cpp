#include "yel/file/FileFailure.h"

#include "yel/Exception.h"

namespace yel {

namespace {

// What was being done, with the path in its place.
std::string Doing(EFileStep step, const std::string& path) {
    switch (step) {
    case EFileStep::None:
        break;
    case EFileStep::Reach:
        return "cannot open " + path;
    case EFileStep::Look:
        return "cannot look at " + path;
    case EFileStep::Read:
        return "cannot read " + path;
    case EFileStep::ReadEnded:
        return path + " ended before all of it was read";
    case EFileStep::ReadMemory:
        return "not enough memory to read the whole of " + path;
    case EFileStep::OpenForWriting:
        return "cannot open " + path + " for writing";
    case EFileStep::NotSameFile:
        return path + " names another file than the one that was read";
    case EFileStep::CreateTemporary:
        return "cannot create a temporary file beside " + path;
    case EFileStep::WriteTemporary:
        return "cannot write the new content of " + path + " to its temporary file";
    case EFileStep::KeepOwner:
        return "cannot give the new copy of " + path + " its owner and group";
    case EFileStep::KeepAttributes:
        return "cannot give the new copy of " + path + " its extended attributes";
    case EFileStep::KeepAccessList:
        return "cannot give the new copy of " + path + " its access control list";
    case EFileStep::KeepFlags:
        return "cannot give the new copy of " + path + " its file flags";
    case EFileStep::KeepMode:
        return "cannot give the new copy of " + path + " its mode";
    case EFileStep::SyncTemporary:
        return "cannot sync the new copy of " + path + " to the disk";
    case EFileStep::CloseTemporary:
        return "cannot close the new copy of " + path;
    case EFileStep::Rename:
        return "cannot rename the new copy over " + path;
    case EFileStep::Reserve:
        return "no room on the disk for the new content of " + path;
    case EFileStep::WriteInPlace:
        return "cannot write the new content into " + path;
    case EFileStep::TruncateInPlace:
        return "cannot cut " + path + " to its new length";
    case EFileStep::SyncInPlace:
        return "cannot sync " + path + " to the disk";
    }
    return "";
}

// The doing with its error, or alone when the system gave none.
std::string WithError(const std::string& doing, int error) {
    return error != 0 ? DescribeSystemError(doing, error) : doing;
}

}  // namespace

void RecordFailure(FileFailure* failure, EFileStep step, int error) {
    if (failure != nullptr) {
        *failure = FileFailure{step, error, false, 0, ""};
    }
}

std::string DescribeFileFailure(const FileFailure& failure, const std::string& path) {
    if (failure.step == EFileStep::None) {
        return "";
    }
    std::string words = Doing(failure.step, path);
    if (failure.step == EFileStep::Reach && !failure.detail.empty()) {
        words = failure.detail;
    } else if (!failure.detail.empty()) {
        words += ": " + failure.detail;
    } else {
        words = WithError(words, failure.error);
    }
    if (failure.notRestored) {
        // The promise that a failure leaves the file as it was does not hold then.
        words +=
            "; " + WithError("its old content could not be put back either, so it may hold part of the new",
                             failure.restoreError);
    }
    return words;
}

}  // namespace yel
