#include "yel/FileConfig.h"

#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TempDirTest.h"
#include "yel/Exception.h"

namespace yel {
namespace {

// Opens the map to the tests.
class InspectableConfig : public FileConfig {
public:
    using FileConfig::FileConfig;
    using FileConfig::modified;
    using FileConfig::properties;
};

class FileConfigTest : public testkit::TempDirTest {
protected:
    void Write(const std::string& content) const { testkit::WriteFile(path, content); }
    std::string Read() const { return testkit::ReadFile(path); }
    // The number of entries in the directory, the configuration file included.
    int EntryCount() const { return static_cast<int>(testkit::ListNames(Root()).size()); }
    static std::string ErrorOf(void (*action)(const std::string& path), const std::string& path,
                               std::string* reason = nullptr) {
        try {
            action(path);
        } catch (const Exception& error) {
            if (reason != nullptr) *reason = ReasonOf(error);
            return error.what();
        }
        return "no exception";
    }

    const std::string path = PathOf("test.cfg");
};

TEST_F(FileConfigTest, WriteBackKeepsCommentsBlankLinesAndOrder) {
    Write(
        "# settings\r\n"
        "\n"
        "  Tree = a:b   # arrays\n"
        "   # indented comment\n"
        "FileName=/x##y\r\n"
        "\t\n"
        "last = value");
    {
        FileConfig config(path, false);
        EXPECT_EQ(config.Get("FileName"), "/x#y");
        EXPECT_EQ(config.Get("last"), "value");
        config.Put("Tree", "c");
        config.Put("added", "1");
    }
    EXPECT_EQ(Read(),
              "# settings\n"
              "\n"
              "Tree=c # arrays\n"
              "# indented comment\n"
              "FileName=/x##y\n"
              "\n"
              "last=value\n"
              "added=1\n");
}

TEST_F(FileConfigTest, OnlyReadConfigurationLeavesFileUntouched) {
    const std::string content = "a = 1\r\nb=2";
    Write(content);
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    {
        InspectableConfig config(path, false);
        EXPECT_FALSE(config.modified);
        EXPECT_EQ(config.properties.size(), 2u);
    }
    struct stat after;
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_EQ(Read(), content);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(FileConfigTest, NamedPipeWithoutWriterDoesNotHoldTheReader) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // A reader that waited for a writer would be ended by the alarm.
    alarm(10);
    FileConfig config(path, false);
    alarm(0);
    EXPECT_EQ(config.GetAsDataFile(), "");
}

TEST_F(FileConfigTest, PipeWithAWriterIsReadAsAStream) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const std::string text = "a=1\nb=2\n";
    ASSERT_EQ(write(ends[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(ends[1]);
    FileConfig config("/dev/fd/" + std::to_string(ends[0]), false);
    close(ends[0]);
    EXPECT_EQ(config.Get("a"), "1");
    EXPECT_EQ(config.Get("b"), "2");
}

TEST_F(FileConfigTest, ErrorTextsNameFileAndLine) {
    struct Case {
        const char* label;
        std::string content;
        std::string message;
    };
    const std::string wrong = "FileConfig: wrong data in config file " + path + " in line ";
    // clang-format off
    const Case cases[] = {
        {"no equals sign", "a=1\n\nbad\n", wrong + "3"},
        {"empty name", "# c\n = v\n", wrong + "2"},
        // The first 4094 bytes are one line, the rest of the physical line the next.
        {"long line cut", "a=1\nk=" + std::string(4998, 'v') + "\n", wrong + "3"},
        // A line of exactly 4094 bytes leaves its line feed as a blank line of its own.
        {"full buffer", "k=" + std::string(4092, 'v') + "\nbad\n", wrong + "3"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Write(c.content);
        EXPECT_EQ(ErrorOf([](const std::string& p) { FileConfig config(p, false); }, path), c.message)
            << c.label;
        EXPECT_EQ(Read(), c.content) << c.label;
    }
    std::string reason;
    EXPECT_EQ(
        ErrorOf([](const std::string& p) { FileConfig config(p + "/missing", false); }, Root(), &reason),
        "FileConfig: unable to open config file " + Root() + "/missing");
    EXPECT_EQ(reason, Root() + "/missing: No such file or directory");
    // A directory opens for reading, but reading it fails.
    EXPECT_EQ(ErrorOf([](const std::string& p) { FileConfig config(p, true); }, Root(), &reason),
              "FileConfig: error reading config file " + Root());
    EXPECT_EQ(reason, "cannot read " + Root() + ": Is a directory");
    EXPECT_EQ(ErrorOf([](const std::string&) { FileConfig().Save(); }, "", &reason),
              "FileConfig: unable to open config file ");
    EXPECT_EQ(reason, "cannot open \"\": No such file or directory");
}

TEST_F(FileConfigTest, LongLinesArePiecesNumberedAsLines) {
    Write("k=" + std::string(4092, 'v') + "\nnext=1\n");
    InspectableConfig config(path, false);
    EXPECT_EQ(config.Get("k").size(), 4092u);
    EXPECT_EQ(config.properties.at("\n2")->value, "\n");
    EXPECT_EQ(config.properties.at("next")->position, 3u);
}

TEST_F(FileConfigTest, ZeroByteEndsTheLineAsDelivered) {
    Write(std::string("k=v\0lost=1\n# note\0lost\nnext=2\n", 30));
    InspectableConfig config(path, false);
    EXPECT_EQ(config.Get("k"), "v");
    EXPECT_EQ(config.Get("lost"), "");
    EXPECT_EQ(config.properties.at("\n2")->value, "# note");
    EXPECT_EQ(config.properties.at("\n2")->comment, " note");
    EXPECT_EQ(config.properties.at("next")->position, 3u);
    EXPECT_EQ(config.properties.size(), 3u);
}

TEST_F(FileConfigTest, MissingFileAllowedGivesUnchangedConfigThatPutCreates) {
    {
        InspectableConfig config(path, true);
        EXPECT_EQ(config.GetAsDataFile(), "");
        EXPECT_FALSE(config.modified);
    }
    EXPECT_EQ(EntryCount(), 0);
    {
        FileConfig config(path, true);
        config.Put("k", "v", " made");
    }
    EXPECT_EQ(Read(), "k=v # made\n");
}

TEST_F(FileConfigTest, AllowedMissingFileIsOnlyOneThatIsNotThere) {
    Write("keep=me\n");
    {
        // With every descriptor taken the file cannot be opened, although it is there: the
        // empty configuration that stands in for it must never be written over it.
        // Read once with descriptors to spare: a sanitized build checks each object's type
        // on its first use, and that check itself needs descriptors.
        { const FileConfig warmUp(path, true); }
        rlimit previous;
        ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &previous), 0);
        const int lowestFree = dup(0);
        ASSERT_GE(lowestFree, 0);
        close(lowestFree);
        rlimit exhausted = previous;
        exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &exhausted), 0);
        FileConfig* config = nullptr;
        try {
            config = new FileConfig(path, true);
        } catch (...) {
        }
        setrlimit(RLIMIT_NOFILE, &previous);
        ASSERT_NE(config, nullptr);
        config->Put("k", "v");
        // The change cannot be written back, and is not dropped silently.
        EXPECT_THROW(delete config, Exception);
    }
    EXPECT_EQ(Read(), "keep=me\n");
}

TEST_F(FileConfigTest, RepeatedNameKeepsLastLineAndWriterLosesNoLine) {
    Write("# one\nkey=first\nb=2\nc=3\nkey=last\n");
    {
        InspectableConfig config(path, false);
        EXPECT_EQ(config.Get("key"), "last");
        EXPECT_EQ(config.properties.at("key")->position, 5u);
        config.Put("b", "changed");
    }
    EXPECT_EQ(Read(), "# one\nb=changed\nc=3\nkey=last\n");
}

TEST_F(FileConfigTest, WriterOrdersByPositionThenName) {
    Write("a=1\nb=2\nc=3\n");
    {
        FileConfig config(path, false);
        config.Delete("b");
        config.Put("d", "4");  // takes position 3, beside c
        FileConfig other;
        other.Put("x", "9");  // position 1, beside a
        config.Merge(other, false);
        config.PutProperty(boost::make_shared<Properties::Property>("far", "0", "", 1000));
    }
    EXPECT_EQ(Read(), "a=1\nx=9\nc=3\nd=4\nfar=0\n");
}

TEST_F(FileConfigTest, WriterRefusesRecordThatWouldNotReadBack) {
    const std::string content = "a=1\n";
    Write(content);
    InspectableConfig config(path, false);
    config.PutProperty(boost::make_shared<Properties::Property>("b=c", "v", "", 2));
    try {
        config.Save();
        ADD_FAILURE() << "a name holding '=' was written";
    } catch (const Exception& error) {
        EXPECT_EQ(std::string(error.what()), "FileConfig: cannot store property \"b=c\" in config file " +
                                                 path + ": its name holds '='");
    }
    EXPECT_EQ(Read(), content);
    config.Delete("b=c");
}

// The reader cuts lines into pieces of 4094 bytes, line feed included: a longer line would
// read back as two records, or as a wrong line that makes the whole file unreadable.
TEST_F(FileConfigTest, WriterRefusesLineLongerThanTheReaderTakes) {
    const std::string content = "# c\na=1\n";
    Write(content);
    InspectableConfig config(path, false);
    config.Put("b", std::string(4093, 'x'));  // "b=" and the value: 4095 bytes before the line feed
    try {
        config.Save();
        ADD_FAILURE() << "a line of 4095 bytes was written";
    } catch (const Exception& error) {
        EXPECT_EQ(std::string(error.what()), "FileConfig: line 3 too long for config file " + path);
    }
    config.header = "# head\n";
    EXPECT_THROW(
        {
            try {
                config.Save();
            } catch (const Exception& error) {
                // The header's line counts, as the reader counts it.
                EXPECT_EQ(std::string(error.what()), "FileConfig: line 4 too long for config file " + path);
                throw;
            }
        },
        Exception);
    EXPECT_EQ(Read(), content);
    config.Reopen();
}

// A '#' costs two bytes in the usual rendering; a line that would be too long with them is
// written in the shortest form, which reads back the same.
TEST_F(FileConfigTest, LongLineIsWrittenInItsShortestForm) {
    const std::string value = "a#" + std::string(2045, '#') + "#";
    Write("");
    {
        FileConfig config(path, false);
        config.Put("k", value, " note");  // 4103 bytes with every '#' doubled
    }
    EXPECT_EQ(Read(), "k=a" + std::string(2047, '\r') + "# note\n");
    InspectableConfig config(path, false);
    EXPECT_EQ(config.Get("k"), value);
    EXPECT_EQ(config.properties.at("k")->comment, " note");
    EXPECT_EQ(config.properties.size(), 1u);
}

// A piece of 4094 bytes without its line feed is followed by what the reader took as the
// next line: the line feed as a blank line, a comment, or the end of the file.
TEST_F(FileConfigTest, LineOfTheReadersFullPieceIsSavedAgainWithoutGrowing) {
    const std::string full = "k=" + std::string(4092, 'v');
    for (const std::string& rest : {std::string("\n"), std::string("# c\n"), std::string()}) {
        const std::string content = "a=1\n" + full + rest;
        Write(content);
        for (const char* value : {"2", "1"}) {
            {
                FileConfig config(path, false);
                config.Put("a", value);
            }
            EXPECT_EQ(Read(), "a=" + std::string(value) + "\n" + full + rest) << testing::PrintToString(rest);
        }
        InspectableConfig config(path, false);
        EXPECT_EQ(config.properties.size(), rest.empty() ? 2u : 3u) << testing::PrintToString(rest);
        EXPECT_EQ(config.Get("k"), full.substr(2));
    }
}

TEST_F(FileConfigTest, CommentBeginningWithMarkIsSavedAndReadBack) {
    Write("#\rx\nk=v #\rx\n");
    {
        InspectableConfig config(path, false);
        EXPECT_EQ(config.properties.at("\n1")->comment, "#x");
        EXPECT_EQ(config.properties.at("k")->comment, "#x");
        config.Put("k", "w");
        config.Put("added", "1", "#y");
    }
    EXPECT_EQ(Read(), "#\rx\nk=w #\rx\nadded=1 #\ry\n");
    InspectableConfig config(path, false);
    EXPECT_EQ(config.properties.at("\n1")->comment, "#x");
    EXPECT_EQ(config.properties.at("added")->comment, "#y");
}

TEST_F(FileConfigTest, HeaderThatIsNotCommentTextIsRefused) {
    struct Case {
        const char* label;
        std::string header;
        int line;
    };
    // clang-format off
    const Case cases[] = {
        {"no line feed at its end", "# one\n# two", 2},
        {"a line without the mark", "# one\nplain\n", 2},
        {"an escaped mark", "##x\n", 1},
        {"a zero byte", std::string("# a\0b\n", 6), 1},
        {"longer than the reader's piece", "#" + std::string(4093, 'x') + "\n", 1},
        {"an empty line", "\n", 1},
    };
    // clang-format on
    const std::string content = "a=1\n";
    Write(content);
    for (const Case& c : cases) {
        InspectableConfig config(path, false);
        config.header = c.header;
        config.Put("a", "2");
        try {
            config.Save();
            ADD_FAILURE() << c.label;
        } catch (const Exception& error) {
            EXPECT_EQ(std::string(error.what()), "FileConfig: header line " + std::to_string(c.line) +
                                                     " is not a comment line for config file " + path)
                << c.label;
        }
        EXPECT_EQ(Read(), content) << c.label;
        config.Reopen();
    }
    {
        FileConfig config(path, false);
        config.header = "# made by hand\n#\n#" + std::string(4092, 'x') + "\n";
        config.Put("a", "3");
    }
    InspectableConfig config(path, false);
    EXPECT_EQ(config.properties.size(), 4u);
    EXPECT_EQ(config.properties.at("a")->position, 4u);
}

TEST_F(FileConfigTest, PartialMapAfterFailedReadIsNotWrittenBack) {
    const std::string bad = "a=1\nbad\nc=3\n";
    struct Case {
        const char* label;
        void (*fail)(InspectableConfig& config, const std::string& path);
    };
    // clang-format off
    const Case cases[] = {
        {"Reopen", [](InspectableConfig& c, const std::string&) { c.Reopen(); }},
        {"Reopen of a missing file", [](InspectableConfig& c, const std::string& p) { c.Reopen(p + ".none"); }},
        {"Parse", [](InspectableConfig& c, const std::string&) { c.Parse("a=1\nbad\n"); }},
    };
    // clang-format on
    for (const Case& c : cases) {
        Write("a=1\n");
        {
            InspectableConfig config(path, false);
            Write(bad);
            EXPECT_THROW(c.fail(config, path), Exception) << c.label;
            EXPECT_TRUE(config.modified) << c.label;
        }
        EXPECT_EQ(Read(), bad) << c.label;
    }
    // An explicit save still writes what the caller holds, and clears the mark.
    Write("a=1\n");
    InspectableConfig config(path, false);
    EXPECT_THROW(config.Parse("a=2\nbad\n"), Exception);
    config.Save();
    EXPECT_EQ(Read(), "a=2\n");
    config.Put("a", "3");
}

// A change made to the partial map of a failed read cannot be written back without losing
// the rest of the file, and must not be dropped silently either.
TEST_F(FileConfigTest, ChangeAfterFailedReadMakesDestructorThrow) {
    FileConfig other;
    other.Put("m", "1");
    struct Case {
        const char* label;
        void (*change)(FileConfig& config, const FileConfig& other);
    };
    // clang-format off
    const Case cases[] = {
        {"Put", [](FileConfig& c, const FileConfig&) { c.Put("k", "v"); }},
        {"Delete", [](FileConfig& c, const FileConfig&) { c.Delete("a"); }},
        {"Clear", [](FileConfig& c, const FileConfig&) { c.Clear(); }},
        {"Merge", [](FileConfig& c, const FileConfig& o) { c.Merge(o, false); }},
    };
    // clang-format on
    const std::string bad = "a=1\nbad\n";
    for (const Case& c : cases) {
        Write("a=1\n");
        try {
            FileConfig config(path, false);
            Write(bad);
            EXPECT_THROW(config.Reopen(), Exception) << c.label;
            EXPECT_EQ(config.Get("a"), "1") << c.label;  // the line before the wrong one
            c.change(config, other);
        } catch (const Exception& error) {
            EXPECT_EQ(std::string(error.what()),
                      "FileConfig: not written back, " + path + " was read incompletely")
                << c.label;
            EXPECT_EQ(Read(), bad) << c.label;
            continue;
        }
        ADD_FAILURE() << c.label;
    }
    // While another exception propagates, the partial map is dropped without a word.
    try {
        FileConfig config;
        EXPECT_THROW(config.Reopen(path), Exception);
        config.Put("k", "v");
        throw std::runtime_error("first failure");
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "first failure");
    }
    EXPECT_EQ(Read(), bad);
}

TEST_F(FileConfigTest, FailedWriteLeavesFileAndNoTemporary) {
    const std::string content = "a=1\n";
    Write(content);
    {
        InspectableConfig config(path, false);
        // Several lines, each short enough for the reader, that together pass the limit.
        for (const char* name : {"long1", "long2", "long3", "long4"}) {
            config.Put(name, std::string(3000, 'v'));
        }
        {
            const testkit::ScopedFileSizeLimit limit(4096);
            try {
                config.Save();
                ADD_FAILURE() << "a write over the size limit succeeded";
            } catch (const Exception& error) {
                EXPECT_EQ(std::string(error.what()), "FileConfig: error writing config file " + path);
                EXPECT_EQ(ReasonOf(error), "cannot write the new content of " + path +
                                               " to its temporary file: File too large");
            }
        }
        EXPECT_TRUE(config.modified);
        EXPECT_EQ(Read(), content);
        EXPECT_EQ(EntryCount(), 1);

        try {
            config.SaveAs(Root() + "/missing/test.cfg");
            ADD_FAILURE() << "a write into a missing directory succeeded";
        } catch (const Exception& error) {
            EXPECT_EQ(std::string(error.what()),
                      "FileConfig: unable to open config file " + Root() + "/missing/test.cfg");
            EXPECT_EQ(ReasonOf(error), "cannot open " + Root() + "/missing/test.cfg: " + Root() +
                                           "/missing: No such file or directory");
        }
        EXPECT_EQ(EntryCount(), 1);
        config.Reopen(path);
    }
    EXPECT_EQ(Read(), content);
}

// Root's writer takes the way to the file as root takes the way to the driver's list: it
// follows no link that another user planted in a shared directory, writes into no directory
// that others can change, and writes nothing when it refuses.
TEST_F(FileConfigTest, RootsWriterKeepsRootsRulesOnTheWay) {
    if (geteuid() != 0) GTEST_SKIP() << "the rules apply to root's writes";
    const std::string secret = PathOf("secret");
    testkit::WriteFile(secret, "root's own\n");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    ASSERT_EQ(mkdir(PathOf("shared").c_str(), 01777), 0);
    ASSERT_EQ(chmod(PathOf("shared").c_str(), 01777), 0);
    const std::string planted = PathOf("shared/test.cfg");
    ASSERT_EQ(symlink(secret.c_str(), planted.c_str()), 0);
    ASSERT_EQ(lchown(planted.c_str(), 65534, 65534), 0);
    ASSERT_EQ(mkdir(PathOf("open").c_str(), 0777), 0);
    ASSERT_EQ(chmod(PathOf("open").c_str(), 0777), 0);
    const std::string exposed = PathOf("open/test.cfg");
    testkit::WriteFile(exposed, "a=1\n");

    const struct {
        std::string path;
        std::string reason;
        std::string target;
        std::string content;
    } rows[] = {
        {planted, planted + " is owned by user 65534 (a symbolic link)", secret, "root's own\n"},
        {exposed, PathOf("open") + " is writable by every user", exposed, "a=1\n"},
    };
    for (const auto& row : rows) {
        FileConfig config;
        config.Put("Added", "by root");
        try {
            config.SaveAs(row.path);
            ADD_FAILURE() << row.path << " was written";
        } catch (const Exception& refusal) {
            EXPECT_EQ(std::string(refusal.what()), "FileConfig: unable to open config file " + row.path);
            EXPECT_EQ(ReasonOf(refusal), "Unsafe location: " + row.reason + "; root updates " + row.path +
                                             " only through directories that no other user can change and "
                                             "links that root owns");
        }
        // Bound to nothing, so that its destruction writes nothing either.
        config.path.clear();
        EXPECT_EQ(testkit::ReadFile(row.target), row.content) << row.path;
    }
    EXPECT_EQ(testkit::ListNames(PathOf("shared")), std::vector<std::string>{"test.cfg"});
    EXPECT_EQ(testkit::ListNames(PathOf("open")), std::vector<std::string>{"test.cfg"});
}

TEST_F(FileConfigTest, WriteBackFailureDuringUnwindingIsSwallowed) {
    try {
        FileConfig config(Root() + "/missing/test.cfg", true);
        config.Put("k", "v");
        throw std::runtime_error("first failure");
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "first failure");
    }
}

TEST_F(FileConfigTest, WriteBackFailureLeavesDestructor) {
    EXPECT_THROW(
        {
            FileConfig config(Root() + "/missing/test.cfg", true);
            config.Put("k", "v");
        },
        Exception);
}

}  // namespace
}  // namespace yel
