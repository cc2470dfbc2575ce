// The exceptions of the configuration and file library: a finished text for the user.
#pragma once

#include <exception>
#include <string>

namespace yel {

/// A failure of configuration, file-system or command code, carrying the finished text
/// that the tool prints after "Error: ".
class Exception : public std::exception {
public:
    explicit Exception(const std::string& message);
    ~Exception() override;
    const char* what() const noexcept override;

private:
    std::string message_;
};

/// A failure of the file and directory helpers; caught as a yel::Exception.
class FileException : public Exception {
public:
    explicit FileException(const std::string& message);
};

}  // namespace yel
