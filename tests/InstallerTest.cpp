// Runs the example postinstall script of examples/installer as the macOS Installer would, on a
// volume in a sandbox that holds the driver list's copy at its macOS path, with the built
// tool in place of the one a maker bundles: the installer log (what the script prints), its
// status, the configuration it installs and the list afterwards.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Sandbox.h"

namespace {

const std::string cExamples = HARLOWMERE_SOURCE_DIR "/examples";
// A volume name with a blank and a '#', which the configuration must write as "##".
const std::string cVolume = "Volumes/Reader Disk #2";
const std::string cListPath =
    "/usr/local/libexec/SmartCardServices/drivers/ifd-ccid.bundle/Contents/Info.plist";
const std::string cConfigPath = "/private/etc/harlowmere/example-demo-reader.cfg";

/// `text` with `entry` put in front of the first entry of the array under `key`.
std::string Inserted(std::string text, const std::string& key, const std::string& entry) {
    const std::size_t first = text.find("<string>", text.find("<key>" + key + "</key>"));
    return text.insert(first, "<string>" + entry + "</string>\n\t\t");
}

class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        MakeDirectories("Scripts");
        for (const char* name : {"postinstall", "reader.cfg"}) {
            sandbox_.Write("Scripts/" + std::string(name),
                           testkit::ReadFile(cExamples + "/installer/" + name));
        }
        original_ = testkit::ReadFile(cExamples + "/Info.plist");
        ASSERT_FALSE(original_.empty());
    }

    /// Every directory of `path` in the sandbox, 0755 whatever the umask: root refuses a list
    /// in a folder that others can write.
    void MakeDirectories(const std::string& path) const {
        for (std::size_t end = path.find('/');; end = path.find('/', end + 1)) {
            const std::string directory = sandbox_.PathOf(path.substr(0, end));
            std::filesystem::create_directory(directory);
            std::filesystem::permissions(directory, std::filesystem::perms(0755));
            if (end == std::string::npos) break;
        }
    }

    void PutList() const {
        const std::string list = cVolume + cListPath;
        MakeDirectories(list.substr(0, list.rfind('/')));
        sandbox_.Write(list, original_);
    }

    /// The script run as the Installer runs it: package, destination, volume, system root.
    testkit::RunResult Install() const {
        testkit::RunOptions options;
        options.environment["HARLOWMERE_TOOL"] = HARLOWMERE_BINARY;
        options.alarmSeconds = 60;
        const std::string volume = sandbox_.PathOf(cVolume);
        return sandbox_.Run(
            "/bin/sh", {"Scripts/postinstall", sandbox_.PathOf("ExampleReader.pkg"), volume, volume, "/"},
            options);
    }

    std::string List() const { return sandbox_.Read(cVolume + cListPath); }
    std::string Config() const { return sandbox_.Read(cVolume + cConfigPath); }

    static std::string LastLine(const std::string& log) {
        const std::string text = log.substr(0, log.size() - 1);
        return text.substr(text.rfind('\n') + 1);
    }

    testkit::Sandbox sandbox_;
    std::string original_;
};

TEST_F(Installer, RegistersTheReaderOnceAndFindsItThereOnTheNextRun) {
    PutList();
    const testkit::RunResult first = Install();
    EXPECT_EQ(first.status, 0) << first.out << first.err;
    std::string updated = Inserted(original_, "ifdVendorID", "0x2B7D");
    updated = Inserted(updated, "ifdProductID", "0x0101");
    updated = Inserted(updated, "ifdFriendlyName", "Harlowmere Demo &amp; Co Reader");
    EXPECT_EQ(List(), updated);
    EXPECT_EQ(LastLine(first.out), "Data updated, size: " + std::to_string(updated.size())) << first.out;

    // The maker's values, then the list of the volume installed on, its '#' escaped; a file
    // that only its owner, who runs the install, may write.
    const std::string config = Config();
    EXPECT_EQ(config.rfind(testkit::ReadFile(cExamples + "/installer/reader.cfg"), 0), 0u) << config;
    EXPECT_NE(config.find("\nFileName=" + sandbox_.PathOf("Volumes/Reader Disk ##2") + cListPath + "\n"),
              std::string::npos)
        << config;
    struct stat status {};
    ASSERT_EQ(::stat(sandbox_.PathOf(cVolume + cConfigPath).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
    EXPECT_EQ(status.st_uid, ::geteuid());

    const testkit::RunResult again = Install();
    EXPECT_EQ(again.status, 0) << again.out << again.err;
    EXPECT_EQ(LastLine(again.out), "Already updated") << again.out;
    EXPECT_EQ(List(), updated);
    EXPECT_EQ(Config(), config);
    const std::string folder = cConfigPath.substr(0, cConfigPath.rfind('/'));
    EXPECT_EQ(testkit::ListNames(sandbox_.PathOf(cVolume + folder)),
              std::vector<std::string>{"example-demo-reader.cfg"});
}

TEST_F(Installer, StopsOnABrokenConfigurationWithTheToolsMessageInTheLog) {
    PutList();
    sandbox_.Write("Scripts/reader.cfg", "Tree=ifdVendorID\nifdVendorID 0x2B7D\n");
    const testkit::RunResult result = Install();
    EXPECT_EQ(result.status, 99);
    EXPECT_NE(result.out.find("Error: FileConfig: wrong data in config file " +
                              sandbox_.PathOf(cVolume + cConfigPath) + " in line 2\n"),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.err.find("ended with status 99; the reader is not registered"), std::string::npos)
        << result.err;
    EXPECT_EQ(List(), original_);
}

TEST_F(Installer, StopsWhenTheVolumeHasNoCopyOfTheList) {
    MakeDirectories(cVolume);
    const testkit::RunResult result = Install();
    EXPECT_EQ(result.status, 99);
    EXPECT_NE(result.out.find("Error: Location not found\n"), std::string::npos) << result.out;
    EXPECT_FALSE(std::filesystem::exists(sandbox_.PathOf(cVolume + "/usr/local/libexec/SmartCardServices")));
}

}  // namespace
