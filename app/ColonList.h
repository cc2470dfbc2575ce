// Configuration values that list several items separated by ':'.
#pragma once

#include <string>
#include <vector>

namespace harlowmere {

/// The items of `list` in order. Adjacent separators are not merged, so empty items stay:
/// "" gives one empty item, ":" two.
std::vector<std::string> SplitColonList(const std::string& list);

}  // namespace harlowmere
