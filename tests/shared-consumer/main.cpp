// Calls the shared library, which carries Harlowmere's code inside it; exits with 1 and
// says what differs when a result is wrong.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "ReaderConfig.h"

namespace {

bool Expect(const char* what, const std::string& actual, const std::string& expected) {
    if (actual == expected) return true;
    std::printf("%s: got \"%s\", expected \"%s\"\n", what, actual.c_str(), expected.c_str());
    return false;
}

}  // namespace

int main() {
    bool ok = Expect("ConfiguredValue", ConfiguredValue("ifdVendorID = 0x2B7D # vendor\n", "ifdVendorID"),
                     "0x2B7D");
    ok = Expect("Base64Of", Base64Of("ManMa"), "TWFuTWE=") && ok;
    try {
        ConfiguredValue("no equals sign\n", "x");
        std::printf("ConfiguredValue: a line without '=' was accepted\n");
        ok = false;
    } catch (const std::runtime_error&) {
        // The library's exception crossed the shared library's boundary as it should.
    }
    if (ok) std::printf("shared-consumer: both libraries work inside a shared library\n");
    return ok ? 0 : 1;
}
