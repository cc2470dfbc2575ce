// One private directory for a whole process, such as a fuzzer that works on files.
#pragma once

#include <string>

namespace testkit {

/// A directory made on first use, on a memory file system where there is one so that
/// syncing costs nothing, and removed with all it holds when the process exits.
const std::string& ProcessScratchDir();

}  // namespace testkit
