// Choosing the driver's property list among the configured candidate paths.
#pragma once

#include <string>

/// The first of the ':'-separated `candidates` that exists and is not a directory, exactly
/// as written there (no trimming). Each candidate tried is logged. Throws yel::Exception
/// "Location not found" when none qualifies.
std::string FindLocation(const std::string& candidates);
