// The interface of the shared library: plain C++ types only, so that its users need
// neither Harlowmere's headers nor its libraries.
#pragma once

#include <string>

/// The value of `name` in the configuration text `text`; throws std::runtime_error with
/// the library's message when the text is not a configuration.
std::string ConfiguredValue(const std::string& text, const std::string& name);

/// `bytes` in Base64, in one line; throws a std::exception when memory runs out.
std::string Base64Of(const std::string& bytes);
