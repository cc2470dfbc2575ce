// The exceptions of the configuration and file library: a finished text for the user, and
// the same failures with their cause (what was being done, on which path, and why) for the
// line that the tool prints after "Reason: ".
#pragma once

#include <exception>
#include <string>

#include "quan/Exception.h"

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

/// The cause that a failure carries beside its text: one line in words, such as
/// "cannot open /etc/x for writing: Permission denied". Found on a caught exception with
/// dynamic_cast; the text of the exception itself is not changed by it.
class Reasoned {
public:
    const std::string& Reason() const noexcept { return reason_; }

protected:
    explicit Reasoned(std::string reason);
    virtual ~Reasoned();
    Reasoned(const Reasoned&) = default;
    Reasoned& operator=(const Reasoned&) = default;

private:
    std::string reason_;
};

/// A yel::Exception with its cause.
class ReasonedException : public Exception, public Reasoned {
public:
    ReasonedException(const std::string& message, std::string reason);
};

/// A yel::FileException with its cause.
class ReasonedFileException : public FileException, public Reasoned {
public:
    ReasonedFileException(const std::string& message, std::string reason);
};

/// A quan::Exception (a result code and its mnemonic) with its cause.
class ReasonedCodeException : public quan::Exception, public Reasoned {
public:
    ReasonedCodeException(TResult code, std::string reason);
};

/// The cause of `failure` when it carries one, else the empty string.
std::string ReasonOf(const std::exception& failure);

/// The words for a system error number, as "what: No such file or directory".
std::string DescribeSystemError(const std::string& what, int error);

}  // namespace yel
