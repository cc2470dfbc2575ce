// Uses both installed libraries: parses a configuration with yel and encodes a buffer in
// Base64 with quan, and builds with every public header of the file layer, which must need
// nothing that is not installed. Prints what differs and exits with 1 when a result is wrong.
#include <cstdio>
#include <string>

#include "quan/Buffer.h"
#include "yel/FileConfig.h"
#include "yel/Properties.h"
#include "yel/file/FileLock.h"
#include "yel/file/FileReplace.h"

namespace {

bool Expect(const std::string& what, const std::string& actual, const std::string& expected) {
    if (actual == expected) return true;
    std::printf("%s: got \"%s\", expected \"%s\"\n", what.c_str(), actual.c_str(), expected.c_str());
    return false;
}

}  // namespace

int main() {
    yel::Properties config;
    config.Parse("# reader\nifdFriendlyName = Reader ##1 # the name\nTree=ifdFriendlyName\n");
    bool ok = Expect("Parse, escaped '#'", config.Get("ifdFriendlyName"), "Reader #1");
    ok = Expect("Parse, second property", config.Get("Tree"), "ifdFriendlyName") && ok;

    std::string text = "ManMa";
    quan::Buffer view(reinterpret_cast<unsigned char*>(&text[0]), text.size());
    ok = Expect("ToBase64", view.ToBase64(4, "\r\n"), "TWFu\r\nTWE=\r\n") && ok;

    const yel::FileConfig unbound;
    ok = Expect("FileConfig, unbound", unbound.path, "") && ok;

    if (ok) std::printf("consumer: both libraries work\n");
    return ok ? 0 : 1;
}
