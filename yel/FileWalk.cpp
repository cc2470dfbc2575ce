// The directory walk of File.
#include "yel/File.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "yel/Exception.h"

namespace yel {

namespace {

struct DirectoryCloser {
    void operator()(DIR* directory) const { closedir(directory); }
};
// Closes the directory on every way out of its walk, a throwing callback included.
typedef std::unique_ptr<DIR, DirectoryCloser> DirectoryOwner;

// Device and inode: what tells a directory from a link that leads back to it.
typedef std::pair<dev_t, ino_t> DirectoryIdentity;

// Walks one directory; returns false when the callback asked to end the whole walk.
// `ancestors` holds the directories being walked from the first level down to here.
bool WalkDirectory(const char* path, File::FileFoundCallback callback, void* context, bool recursive,
                   bool skipHidden, std::vector<DirectoryIdentity>& ancestors) {
    const DirectoryOwner directory(opendir(path));
    struct stat status;
    if (!directory || fstat(dirfd(directory.get()), &status) != 0) {
        throw FileException("Error opening directory");
    }
    const DirectoryIdentity identity(status.st_dev, status.st_ino);
    // A link back up the tree: the directory is being walked already, so entering it
    // again would repeat it until the path grew too long.
    if (std::find(ancestors.begin(), ancestors.end(), identity) != ancestors.end()) {
        return true;
    }
    ancestors.push_back(identity);

    File::FileInfo record;
    while (const dirent* entry = readdir(directory.get())) {
        if (File::IsPredefinedDirectoryName(entry->d_name) ||
            (skipHidden && File::IsHiddenFile(entry->d_name, false))) {
            continue;
        }
        record.name = entry->d_name;
        record.fullPath = File::MergeFilePath(path, entry->d_name);
        record.isDirectory = File::IsDirectoryExist(record.fullPath.c_str());
        if (!callback(record, context)) {
            return false;
        }
        // Below the first level hidden entries are always skipped.
        if (recursive && record.isDirectory &&
            !WalkDirectory(record.fullPath.c_str(), callback, context, true, true, ancestors)) {
            return false;
        }
    }
    ancestors.pop_back();
    return true;
}

// Collects the walk's records into the vector given as context.
bool FileFoundToVectorCallback(const File::FileInfo& record, void* context) {
    static_cast<std::vector<File::FileInfo>*>(context)->push_back(record);
    return true;
}

}  // namespace

int File::FindAllFilesInDirectory(const char* path, FileFoundCallback callback, void* context, bool recursive,
                                  bool skipHidden) {
    std::vector<DirectoryIdentity> ancestors;
    WalkDirectory(path, callback, context, recursive, skipHidden, ancestors);
    return 0;
}

int File::FindAllFilesInDirectory(const char* path, std::vector<FileInfo>& records, bool recursive,
                                  bool skipHidden) {
    return FindAllFilesInDirectory(path, FileFoundToVectorCallback, &records, recursive, skipHidden);
}

}  // namespace yel
