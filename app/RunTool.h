// The tool's whole run behind main, so that a test can run it in its own process.
#pragma once

namespace harlowmere {

/// Runs the tool on its command line, prints what it reports (the message of a failure on
/// standard output, its cause after "Reason: " on standard error) and returns the exit status.
int RunTool(int argc, char** argv);

}  // namespace harlowmere
