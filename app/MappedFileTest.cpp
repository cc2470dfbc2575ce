#include "app/MappedFile.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

namespace {

// A file's bytes come back exactly, NUL bytes and a last line without a line feed included;
// an empty file is empty text; a missing file reports the code of the ordinary load.
TEST(MappedFile, GivesTheFileBytesOrTheLoadResultCode) {
    char pattern[] = "/tmp/app-mapped-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string directory = pattern;
    const struct {
        const char* name;
        std::string content;
    } rows[] = {
        {"text", std::string("<plist>\0\t<string>a</string>\r\nend", 33)},
        {"empty", ""},
        {"large", std::string(3 << 20, '<') + "tail"},
    };
    for (const auto& row : rows) {
        const std::string path = directory + "/" + row.name;
        std::ofstream(path, std::ios::binary) << row.content;
        MappedFile file;
        EXPECT_EQ(file.Load(path.c_str()), quan::SUCCESS) << row.name;
        EXPECT_TRUE(file.Text() == row.content) << row.name << ": " << file.Text().size() << " bytes";
        unlink(path.c_str());
    }
    MappedFile missing;
    EXPECT_EQ(missing.Load((directory + "/missing").c_str()), quan::ERROR_FILE_OPEN);
    EXPECT_TRUE(missing.Text().empty());
    rmdir(directory.c_str());
}

}  // namespace
