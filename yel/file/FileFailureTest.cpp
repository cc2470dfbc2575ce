#include "yel/file/FileFailure.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

namespace yel {

namespace {

// How a step, its error and what followed it make one cause: the error when there is one,
// the walk's own words, and a rewrite whose old bytes could not be put back said so.
TEST(FileFailure, DescribesTheStepItsErrorAndWhatIsLeft) {
    const struct {
        const char* name;
        FileFailure failure;
        std::string words;
    } cases[] = {
        {"with an error",
         {EFileStep::WriteTemporary, ENOSPC, false, 0, ""},
         "cannot write the new content of /etc/x to its temporary file: No space left on device"},
        {"without one",
         {EFileStep::NotSameFile, 0, false, 0, ""},
         "/etc/x names another file than the one that was read"},
        {"the walk's words",
         {EFileStep::Reach, ENOENT, false, 0, "cannot open /etc/x: /etc: Permission denied"},
         "cannot open /etc/x: /etc: Permission denied"},
        {"not put back",
         {EFileStep::SyncInPlace, EIO, true, ENOSPC, ""},
         "cannot sync /etc/x to the disk: Input/output error; its old content could not be put back either, "
         "so "
         "it may hold part of the new: No space left on device"},
        {"the file flags",
         {EFileStep::KeepFlags, EPERM, false, 0, ""},
         "cannot give the new copy of /etc/x its file flags: Operation not permitted"},
        {"nothing failed", {}, ""},
    };
    for (const auto& row : cases) {
        EXPECT_EQ(DescribeFileFailure(row.failure, "/etc/x"), row.words) << row.name;
    }
}

}  // namespace

}  // namespace yel
