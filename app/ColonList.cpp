/*
 * Cuts a string at every ':' with Boost; token_compress_off keeps "a::b" at three items, the
 * middle one empty.
 */
#include "app/ColonList.h"

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

namespace harlowmere {

std::vector<std::string> SplitColonList(const std::string& list) {
    std::vector<std::string> items;
    boost::split(items, list, boost::is_any_of(":"), boost::token_compress_off);
    return items;
}

}  // namespace harlowmere
