// The shared library's code: both Harlowmere libraries at work behind a plain interface.
#include "ReaderConfig.h"

#include <stdexcept>

#include "quan/Buffer.h"
#include "yel/Exception.h"
#include "yel/Properties.h"

std::string ConfiguredValue(const std::string& text, const std::string& name) {
    yel::Properties config;
    try {
        config.Parse(text);
    } catch (const yel::Exception& failure) {
        throw std::runtime_error(failure.what());
    }
    return config.Get(name);
}

std::string Base64Of(const std::string& bytes) {
    std::string copy = bytes;
    quan::Buffer view(reinterpret_cast<unsigned char*>(&copy[0]), copy.size());
    return view.ToBase64(0, "");
}
