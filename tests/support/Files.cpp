#include "tests/support/Files.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace testkit {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FileHolder = std::unique_ptr<std::FILE, FileCloser>;

}  // namespace

bool ReadFileIfExists(const std::string& path, std::string& bytes) {
    bytes.clear();
    const FileHolder file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        return false;
    }
    char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file.get())) > 0;) {
        bytes.append(block, got);
    }
    if (std::ferror(file.get())) {
        throw std::runtime_error("cannot read " + path);
    }
    return true;
}

std::string ReadFile(const std::string& path) {
    std::string bytes;
    ReadFileIfExists(path, bytes);
    return bytes;
}

void WriteFile(const std::string& path, const std::string& bytes) {
    FileHolder file(std::fopen(path.c_str(), "wb"));
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size() ||
        std::fclose(file.release()) != 0) {
        throw std::runtime_error("cannot write " + path);
    }
}

std::vector<std::string> ListNames(const std::string& path) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(path.c_str()), closedir);
    if (!directory) {
        return names;
    }
    while (const dirent* entry = readdir(directory.get())) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace testkit
