// Driver lists of any size in the driver's own layout, for runs that need more readers than
// a fixture holds.
#pragma once

#include <cstddef>
#include <string>

namespace testkit {

/// A driver list in the driver's layout with `readers` entries in each of the arrays
/// ifdVendorID, ifdProductID and ifdFriendlyName, followed by the empty array ifdEmptyArray.
std::string GenerateDriverList(std::size_t readers);

}  // namespace testkit
