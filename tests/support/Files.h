// Reading, writing and listing files around the code under test, without going through it.
#pragma once

#include <string>
#include <vector>

namespace testkit {

/// The whole content of the file at `path` into `bytes`; false, with `bytes` empty, when it
/// cannot be opened. Throws std::runtime_error when it opens but cannot be read.
bool ReadFileIfExists(const std::string& path, std::string& bytes);
/// As ReadFileIfExists, empty when there is no file: a test compares it with what it
/// expects, and a missing file then shows as a difference.
std::string ReadFile(const std::string& path);
/// Replaces the file at `path` with exactly `bytes`; throws std::runtime_error on failure.
void WriteFile(const std::string& path, const std::string& bytes);
/// The names in the directory at `path`, sorted, "." and ".." left out; empty when it
/// cannot be opened.
std::vector<std::string> ListNames(const std::string& path);

}  // namespace testkit
