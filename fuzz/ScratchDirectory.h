// A private directory for the fuzzers that work on files, on a memory file system where
// there is one, so that syncing costs nothing; emptied and removed when the process exits.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

inline void RemoveScratchDirectory();

inline const std::string& ScratchDirectory() {
    static const std::string directory = [] {
        struct stat status;
        std::string pattern = stat("/dev/shm", &status) == 0 && S_ISDIR(status.st_mode) ? "/dev/shm" : "/tmp";
        pattern += "/harlowmere-fuzz-XXXXXX";
        if (mkdtemp(&pattern[0]) == nullptr) {
            std::abort();
        }
        return pattern;
    }();
    static const bool removedAtExit = std::atexit(RemoveScratchDirectory) == 0;
    static_cast<void>(removedAtExit);
    return directory;
}

/// Names of the entries in the scratch directory, "." and ".." left out.
inline std::string ListScratchDirectory() {
    std::string names;
    if (DIR* directory = opendir(ScratchDirectory().c_str())) {
        while (const dirent* entry = readdir(directory)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names += name + "\n";
            }
        }
        closedir(directory);
    }
    return names;
}

inline void RemoveScratchDirectory() {
    const std::string& directory = ScratchDirectory();
    std::string names = ListScratchDirectory();
    for (std::string::size_type end; (end = names.find('\n')) != std::string::npos; names.erase(0, end + 1)) {
        unlink((directory + "/" + names.substr(0, end)).c_str());
    }
    rmdir(directory.c_str());
}

/// Replaces the file at `path` with exactly `bytes`, without going through the code under test.
inline void WriteScratchFile(const std::string& path, const std::string& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size() ||
        std::fclose(file) != 0) {
        std::abort();
    }
}

/// The whole content of the file at `path`; `exists` tells whether there was one.
inline std::string ReadScratchFile(const std::string& path, bool& exists) {
    std::string bytes;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    exists = file != nullptr;
    if (file != nullptr) {
        char block[65536];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) {
            bytes.append(block, got);
        }
        std::fclose(file);
    }
    return bytes;
}

}  // namespace fuzz
