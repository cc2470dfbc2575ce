#include "yel/Exception.h"

#include <cstring>
#include <utility>

namespace yel {

Exception::Exception(const std::string& message) : message_(message) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return message_.c_str(); }

FileException::FileException(const std::string& message) : Exception(message) {}

Reasoned::Reasoned(std::string reason) : reason_(std::move(reason)) {}

Reasoned::~Reasoned() = default;

ReasonedException::ReasonedException(const std::string& message, std::string reason)
    : Exception(message), Reasoned(std::move(reason)) {}

ReasonedFileException::ReasonedFileException(const std::string& message, std::string reason)
    : FileException(message), Reasoned(std::move(reason)) {}

ReasonedCodeException::ReasonedCodeException(TResult code, std::string reason)
    : quan::Exception(code), Reasoned(std::move(reason)) {}

std::string ReasonOf(const std::exception& failure) {
    const auto* reasoned = dynamic_cast<const Reasoned*>(&failure);
    return reasoned != nullptr ? reasoned->Reason() : std::string();
}

std::string DescribeSystemError(const std::string& what, int error) {
    // strerror's text may be overwritten by a later call; it is copied at once, and the
    // tool has one thread.
    return what + ": " + std::strerror(error);
}

}  // namespace yel
