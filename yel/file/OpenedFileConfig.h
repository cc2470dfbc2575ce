// The tool's configuration: a FileConfig read from the file that the file layer opened under
// root's rules (OpenedFile.h), so that the name is never opened a second time and a file
// swapped in after the checks is never read.
#pragma once

#include <string>

#include "yel/FileConfig.h"
#include "yel/file/OpenedFile.h"

namespace yel {

/// A FileConfig bound to `path` and read from the file opened as `file`, which stays the
/// caller's; an unopened `file` gives "FileConfig: unable to open config file PATH" with the
/// walk's cause (OpenedFile::OpenFailure).
class OpenedFileConfig : public FileConfig {
public:
    OpenedFileConfig(const std::string& path, const OpenedFile& file)
        : FileConfig(path, file.IsOpen() ? file.Descriptor() : -1, file.OpenFailure()) {}
};

}  // namespace yel
