#include "app/Commands.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include "app/Log.h"
#include "yel/Exception.h"
#include "yel/File.h"

namespace harlowmere {

std::vector<std::string> SplitColonList(const std::string& list) {
    std::vector<std::string> items;
    boost::split(items, list, boost::is_any_of(":"), boost::token_compress_off);
    return items;
}

}  // namespace harlowmere

std::string FindLocation(const std::string& candidates) {
    for (const std::string& candidate : harlowmere::SplitColonList(candidates)) {
        log("Checking config location path \"%s\"...", candidate.c_str());
        if (yel::File::IsFileExist(candidate.c_str())) {
            return candidate;
        }
    }
    throw yel::Exception("Location not found");
}

void DoRestore(yel::FileConfig& /*config*/) { throw yel::Exception("Restore not implemented"); }
