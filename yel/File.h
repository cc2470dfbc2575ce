// Static helpers over the file system: existence tests, whole-file reads, sizes, renames,
// removal, directory creation, path splitting and joining, and the directory walk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "quan/Buffer.h"

namespace yel {

/// Paths are byte strings used unchanged, '/' the only separator. An entry is a directory
/// when stat (links followed) succeeds and the mode's 040000 bit is set.
class File {
public:
    /// One entry of a directory walk.
    struct FileInfo {
        std::string name;
        std::string fullPath;
        bool isDirectory;
    };
    /// Called for every entry of a walk; returns false to end the whole walk.
    typedef bool (*FileFoundCallback)(const FileInfo& record, void* context);

    /// Closes a stdio stream when it goes out of scope. Must be given an open stream.
    class Guard {
    public:
        explicit Guard(std::FILE* stream);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        std::FILE* stream_;
    };

    static bool IsFileExist(const char* path);
    static bool IsDirectoryExist(const char* path);
    /// True when `name` begins with '.'; `flag` has no effect.
    static bool IsHiddenFile(const char* name, bool flag);
    /// True for "." and "..".
    static bool IsPredefinedDirectoryName(const char* name);
    /// The part before the last '/'; the whole path when it holds none.
    static std::string ExtractFilePath(const std::string& path);
    /// The part before the last '/'; "." when the path holds none.
    static std::string ExtractPathFromFullname(const std::string& path);
    /// `directory` and `name` joined with exactly one '/' where they meet.
    static std::string MergeFilePath(const char* directory, const char* name);
    /// The resolved absolute path, or `path` unchanged when it cannot be resolved.
    static std::string GetFullFilePath(const std::string& path);
    /// The file's length; throws yel::FileException "Cannot open file" or "Cannot read file".
    static std::int64_t GetFileSize(const char* path);
    /// Loads the whole file into `buffer` and returns its length; throws yel::FileException.
    static std::uint64_t GetFileData(const char* path, quan::BufferDynamic& buffer);
    /// rename(oldPath, newPath), removing newPath first when `replace` is set.
    static bool RenameFile(const char* oldPath, const char* newPath, bool replace);
    /// unlink(path).
    static bool EraseFile(const char* path);
    /// Makes the directory and any missing parents (mode 0707 before the umask).
    static bool ForceDirectories(const char* path);

    /// Walks `path` in the order the system lists it, pre-order, calling `callback` for
    /// every entry but "." and ".."; hidden entries are skipped when `skipHidden` is set and
    /// always below the first level. A directory already being walked (a link loop) is
    /// reported but not entered again. Returns 0; throws yel::FileException
    /// "Error opening directory".
    static int FindAllFilesInDirectory(const char* path, FileFoundCallback callback, void* context,
                                       bool recursive, bool skipHidden);
    /// As above, appending a copy of every record to `records`.
    static int FindAllFilesInDirectory(const char* path, std::vector<FileInfo>& records, bool recursive,
                                       bool skipHidden);
};

}  // namespace yel
