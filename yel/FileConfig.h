// A configuration bound to a file: read on construction, written on request and written
// back on destruction while it holds changes, keeping comments, blank lines and line order.
#pragma once

#include <string>

#include "yel/Properties.h"

namespace yel {

/// A Properties map bound to a file. Every failure throws yel::Exception with a text that
/// begins "FileConfig: ". Not copyable.
class FileConfig : public Properties {
public:
    /// Binds to `path` and reads it. With `allowMissing`, a file that cannot be opened gives
    /// an empty configuration instead of an error.
    FileConfig(const std::string& path, bool allowMissing);
    /// An empty, unbound configuration; `allowMissing` is false.
    FileConfig();
    /// Writes the file back when it was changed and is bound. A failure leaves the
    /// destructor as an exception, unless another exception is already propagating.
    ~FileConfig() noexcept(false) override;

    /// Reads the bound file again.
    void Reopen();
    void Reopen(const std::string& path);
    /// Writes to the bound file.
    void Save();
    void SaveAs(const std::string& path);

    /// The reader: replaces the map with the file's records. After a failure the map holds
    /// only part of the file and is not written back on destruction.
    void ReadConfigFile(const char* path);
    /// The writer: replaces the file's content with the header and every record's line, in
    /// position order (ties in name order), without ever leaving the file half-written. A
    /// record that would not read back as written, a line longer than the reader's pieces
    /// of 4094 bytes included, is refused before the file is touched. Comments are written
    /// unescaped, so a "##" in a comment reads back as one '#'.
    void WriteConfigFile(const char* path);

    std::string path;
    /// Text written verbatim ahead of the first line when not empty.
    std::string header;
    bool allowMissing;
};

}  // namespace yel
