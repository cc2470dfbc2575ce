#include "app/Commands.h"

#include <sys/stat.h>

#include <cerrno>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include "app/Log.h"
#include "yel/Exception.h"
#include "yel/File.h"
#include "yel/file/SystemError.h"

namespace harlowmere {

namespace {

// Why `candidate` was passed over, as a second look at it tells: "/a: No such file or
// directory", "/b: a directory".
std::string DescribePassedOver(const std::string& candidate) {
    const std::string shown = candidate.empty() ? "\"\"" : candidate;
    struct stat status;
    if (::stat(candidate.c_str(), &status) != 0) {
        const int error = yel::LastError();
        struct stat link;
        if (error == ENOENT && ::lstat(candidate.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            return shown + ": a symbolic link to nothing";
        }
        return yel::DescribeSystemError(shown, error);
    }
    switch (status.st_mode & S_IFMT) {
    case S_IFDIR:
        return shown + ": a directory";
    case S_IFBLK:
        return shown + ": a block device";
    case S_IFSOCK:
        return shown + ": a socket";
    }
    // What the first look found is gone.
    return shown + ": changed while it was checked";
}

}  // namespace

std::vector<std::string> SplitColonList(const std::string& list) {
    std::vector<std::string> items;
    boost::split(items, list, boost::is_any_of(":"), boost::token_compress_off);
    return items;
}

}  // namespace harlowmere

std::string FindLocation(const std::string& candidates) {
    std::string passedOver;
    for (const std::string& candidate : harlowmere::SplitColonList(candidates)) {
        log("Checking config location path \"%s\"...", candidate.c_str());
        if (yel::File::IsFileExist(candidate.c_str())) {
            return candidate;
        }
        passedOver += (passedOver.empty() ? "" : "; ") + harlowmere::DescribePassedOver(candidate);
    }
    throw yel::ReasonedException("Location not found", "no candidate exists as a file: " + passedOver);
}

void DoRestore(yel::FileConfig& /*config*/) { throw yel::Exception("Restore not implemented"); }
