// Refusing, before anything reads it, a path that names a pipe, a device or a directory,
// whose opening or reading could hold the run for ever.
#pragma once

#include <string>

namespace harlowmere {

/// Opens `path` read-only without blocking and throws yel::Exception "Not a regular file:
/// PATH" when what it opened is not a regular file. A path that cannot be opened is left to
/// the reader, which reports it in its own words.
void RefuseIfNotRegularFile(const std::string& path);

}  // namespace harlowmere
