// The tool's answer to signals: an interrupted update leaves no temporary file behind, and
// a file-size limit or a dead standard output is an ordinary failure or nothing at all.
#pragma once

namespace harlowmere {

/// For SIGINT, SIGTERM and SIGHUP, unless they were ignored at start (as under nohup):
/// removes the temporary file of a replacement in progress, then ends the process by the
/// same signal. Ignores SIGXFSZ, so that a write beyond the file-size limit fails as a
/// full disk does, and SIGPIPE, so that a closed standard output never ends a run. Call
/// once, at the start of main.
void InstallSignalHandlers();

}  // namespace harlowmere
