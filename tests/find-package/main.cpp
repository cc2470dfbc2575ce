// Uses both installed libraries through their public headers: parses a configuration with
// yel, saves one to a file and reads it back, and encodes a buffer in Base64 with quan.
// Prints what differs and exits with 1 when a result is wrong.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "quan/Buffer.h"
#include "yel/Exception.h"
#include "yel/File.h"
#include "yel/FileConfig.h"
#include "yel/Properties.h"

namespace {

bool Expect(const std::string& what, const std::string& actual, const std::string& expected) {
    if (actual == expected) return true;
    std::printf("%s: got \"%s\", expected \"%s\"\n", what.c_str(), actual.c_str(), expected.c_str());
    return false;
}

// Saves a configuration to `path`, the whole file replaced at once, and reads it back.
bool SaveAndReadBack(const std::string& path) {
    try {
        yel::FileConfig saved;
        saved.Put("ifdFriendlyName", "Reader #1", "# the name");
        saved.SaveAs(path);
        const yel::FileConfig read(path, false);
        return Expect("FileConfig, read back", read.Get("ifdFriendlyName"), "Reader #1");
    } catch (const yel::Exception& failure) {
        std::printf("FileConfig: %s\n", failure.what());
        return false;
    }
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

    // A folder of its own for the file, under TMPDIR.
    const char* temporary = std::getenv("TMPDIR");
    std::string folder = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
    folder += "/consumer.XXXXXX";
    if (mkdtemp(&folder[0]) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = yel::File::MergeFilePath(folder.c_str(), "reader.cfg");
    ok = SaveAndReadBack(path) && ok;
    yel::File::EraseFile(path.c_str());
    rmdir(folder.c_str());

    if (ok) std::printf("consumer: both libraries work\n");
    return ok ? 0 : 1;
}
