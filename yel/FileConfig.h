// A configuration bound to a file: read on construction, written on request and written
// back on destruction while it holds changes, keeping comments, blank lines and line order.
#pragma once

#include <cstdio>
#include <string>

#include "yel/Properties.h"

namespace yel {

/// A Properties map bound to a file. Its own failures throw yel::Exception with a text that
/// begins "FileConfig: "; the inherited Put and Parse keep their "Properties: " texts.
/// Not copyable.
///
/// What it reads it can write back: after any Put that Put accepts, of a line of at most
/// 4093 bytes, the file written reads back to the same lines in the same order (for a
/// property its name, value and comment, for a blank or comment line its comment; a comment
/// of one line feed counts as none). The losses are those of the text format: one '#' of
/// every "##" in a comment, white space at the ends of names and values, indentation,
/// carriage returns before line feeds, the earlier lines of a repeated name; and the
/// header's lines read back as comment lines of their own.
class FileConfig : public Properties {
public:
    /// Binds to `path` and reads it. With `allowMissing`, a file that is not there gives
    /// an empty configuration instead of an error; one that is there but cannot be read
    /// gives an empty configuration that is never written back over it.
    FileConfig(const std::string& path, bool allowMissing);
    /// An empty, unbound configuration; `allowMissing` is false.
    FileConfig();
    /// Writes the file back when it was changed and is bound. Can throw: a failed write
    /// leaves the destructor as an exception, and so does "FileConfig: not written back,
    /// PATH was read incompletely" when the map was changed after a failed read (whose
    /// partial map is never written back on destruction). Neither is thrown while another
    /// exception is propagating: then a failed write is dropped, and nothing is written
    /// after a failed read.
    ~FileConfig() noexcept(false) override;

    /// Reads the bound file again.
    void Reopen();
    void Reopen(const std::string& path);
    /// Writes to the bound file, a partial map after a failed read included.
    void Save();
    void SaveAs(const std::string& path);

    /// The reader: replaces the map with the file's records. After a failure the map holds
    /// the records of the lines before the failing one.
    void ReadConfigFile(const char* path);
    /// The writer: replaces the file's content with the header and every record's line, in
    /// position order (ties in name order), without ever leaving the file half-written.
    /// A line that would be longer than the reader's pieces of 4094 bytes (line feed
    /// included) is written in the shortest form that reads back the same; one of exactly
    /// 4094 bytes before its line feed is written without it, as the reader takes those
    /// bytes as a line of their own and reads the next line's bytes as the next line (the
    /// blank line after such a line that the reader made is then its line feed again). A
    /// record that the format cannot carry (see Put), a line still too long and a header
    /// that is not comment text are refused before the file is touched. Comments are
    /// written unescaped, so a "##" in a comment reads back as one '#'.
    void WriteConfigFile(const char* path);

    std::string path;
    /// Text written verbatim ahead of the first line when not empty. Only comment text is
    /// written: lines that each begin with one '#' (not "##"), end with a line feed, hold no
    /// zero byte and take at most 4094 bytes.
    std::string header;
    bool allowMissing;

protected:
    /// Binds to `path` and reads the file open as `descriptor`, which stays the caller's,
    /// never opening the path again: for a derived class that opens the file under rules of
    /// its own (the tool's, yel/file/OpenedFileConfig.h). `allowMissing` is false. A
    /// `descriptor` of -1 is a file that could not be opened: "FileConfig: unable to open
    /// config file PATH", with `openFailure`, why it could not be, as its cause.
    FileConfig(const std::string& path, int descriptor, const std::string& openFailure);

private:
    /// Reads the records from `stream` (null when the file could not be opened, with
    /// `openError` telling why, and `openFailure` in words when the walk to it said more), as
    /// ReadConfigFile does. Every failure carries its cause (yel::ReasonOf).
    void ReadStream(std::FILE* stream, int openError, const char* path, const std::string& openFailure);

    /// The exceptions propagating when the configuration was made: more of them at its
    /// destruction mean that it is destroyed by one.
    int uncaughtExceptions_;
};

}  // namespace yel
