// Copies of built files (the tool, the preloaded shims) that every user can reach, for runs
// as another user: the build folder may lie in a private home or below a path with a space.
#pragma once

#include <string>

namespace testkit {

/// The path of a copy of the file at `path`, byte for byte, in a folder of this test program
/// below /tmp whose path holds no space or colon, 0755 all the way (owned by the user running
/// the tests, so a run under test cannot change the copy for later runs). Made on first use,
/// removed with the folder when the program exits. Throws std::runtime_error on failure.
const std::string& ReachableCopy(const std::string& path);

/// The folder of the copies, made on first use.
const std::string& ReachableCopyFolder();

}  // namespace testkit
