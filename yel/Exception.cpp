#include "yel/Exception.h"

namespace yel {

Exception::Exception(const std::string& message) : message_(message) {}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return message_.c_str(); }

FileException::FileException(const std::string& message) : Exception(message) {}

}  // namespace yel
