// Runs the example postinstall script of examples/installer as the macOS Installer would, on a
// volume in a sandbox that holds the driver list's copy at its macOS path, with the built
// tool where a maker's payload puts it: the installer log (what the script prints), its
// status, the configuration it installs and the list afterwards. The script trusts only
// what root alone can change, up to "/"; the runs take a copy of it that trusts the sandbox
// and its owner instead, and as root the script as it is shows its first refusals.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/Files.h"
#include "tests/support/Process.h"
#include "tests/support/Sandbox.h"

namespace {

const std::string cExamples = HARLOWMERE_SOURCE_DIR "/examples";
// A volume name with a blank and a '#', which the configuration must write as "##".
const std::string cVolume = "Volumes/Reader Disk #2";
const std::string cListPath =
    "/usr/local/libexec/SmartCardServices/drivers/ifd-ccid.bundle/Contents/Info.plist";
const std::string cConfigPath = "/private/etc/harlowmere/example-demo-reader.cfg";
const std::string cToolPath = "/usr/local/libexec/ExampleMaker/harlowmere";
// What the script's refusals end with.
const std::string cRootAlone = "; it and every folder above it must be root's and writable by no one else\n";

/// `text` with its one line `line` put in place of `replacement`; a script that no longer
/// holds the line fails the test instead of running unchanged.
std::string ReplacedLine(const std::string& text, const std::string& line, const std::string& replacement) {
    const std::size_t at = text.find("\n" + line + "\n");
    EXPECT_NE(at, std::string::npos) << "the script has no line " << line;
    EXPECT_EQ(text.find("\n" + line + "\n", at + 1), std::string::npos)
        << "the script has two lines " << line;
    return at == std::string::npos ? text
                                   : text.substr(0, at + 1) + replacement + text.substr(at + 1 + line.size());
}

/// `text` in single quotes for sh.
std::string Quoted(const std::string& text) {
    std::string quoted = "'";
    for (const char byte : text) {
        quoted += byte == '\'' ? std::string("'\\''") : std::string(1, byte);
    }
    return quoted + "'";
}

/// `text` with `entry` put in front of the first entry of the array under `key`.
std::string Inserted(std::string text, const std::string& key, const std::string& entry) {
    const std::size_t first = text.find("<string>", text.find("<key>" + key + "</key>"));
    return text.insert(first, "<string>" + entry + "</string>\n\t\t");
}

class Installer : public ::testing::Test {
protected:
    void SetUp() override {
        MakeDirectories("Scripts");
        // The trust of the script moved to the sandbox, which lies in folders that others may
        // write (such as /tmp), and to the user the tests run as.
        std::string script = testkit::ReadFile(cExamples + "/installer/postinstall");
        script = ReplacedLine(script, "trusted_owner=0", "trusted_owner=" + std::to_string(::geteuid()));
        script = ReplacedLine(script, "trusted_top=/", "trusted_top=" + Quoted(sandbox_.Directory()));
        sandbox_.Write("Scripts/postinstall", script);
        sandbox_.Write("Scripts/reader.cfg", testkit::ReadFile(cExamples + "/installer/reader.cfg"));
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

    /// The built tool where the maker's payload puts it, root's (or the tests' user's) and
    /// writable by no one else.
    void PutTool() const {
        const std::string tool = cVolume + cToolPath;
        MakeDirectories(tool.substr(0, tool.rfind('/')));
        std::filesystem::copy_file(HARLOWMERE_BINARY, sandbox_.PathOf(tool));
        std::filesystem::permissions(sandbox_.PathOf(tool), std::filesystem::perms(0755));
    }

    /// The script at `script` run as the Installer runs it: package, destination, volume,
    /// system root.
    testkit::RunResult Install(const std::string& script = "Scripts/postinstall") const {
        testkit::RunOptions options;
        options.alarmSeconds = 60;
        const std::string volume = sandbox_.PathOf(cVolume);
        return sandbox_.Run("/bin/sh", {script, sandbox_.PathOf("ExampleReader.pkg"), volume, volume, "/"},
                            options);
    }

    std::string List() const { return sandbox_.Read(cVolume + cListPath); }
    std::string Config() const { return sandbox_.Read(cVolume + cConfigPath); }
    std::string Tool() const { return sandbox_.PathOf(cVolume + cToolPath); }

    static std::string LastLine(const std::string& log) {
        const std::string text = log.substr(0, log.size() - 1);
        return text.substr(text.rfind('\n') + 1);
    }

    testkit::Sandbox sandbox_;
    std::string original_;
};

TEST_F(Installer, RegistersTheReaderOnceAndFindsItThereOnTheNextRun) {
    PutList();
    PutTool();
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
    PutTool();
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
    PutTool();
    const testkit::RunResult result = Install();
    EXPECT_EQ(result.status, 99);
    EXPECT_NE(result.out.find("Error: Location not found\n"), std::string::npos) << result.out;
    EXPECT_FALSE(std::filesystem::exists(sandbox_.PathOf(cVolume + "/usr/local/libexec/SmartCardServices")));
}

// The script runs no tool and reads no configuration that anyone but root (here: the tests'
// user) could change: the file, and every folder above it, must be theirs, a file or a
// folder and no link, and writable by no one else. Nothing is written before the tool is
// judged, and the configuration not when its folder is refused.
TEST_F(Installer, RefusesAToolOrAConfigurationThatOthersCouldChange) {
    enum class EChange { Remove, Mode, Link, GiveAway };
    const std::string tool = "the tool " + Tool() + ": ";
    const std::string libexec = sandbox_.PathOf(cVolume + "/usr/local/libexec");
    const std::string folder = sandbox_.PathOf(cVolume + "/private/etc/harlowmere");
    const std::string notTheirs = " does not belong to user " + std::to_string(::geteuid());
    const std::string writable = " can be written by its group or by others";
    const testkit::DroppedUser other = testkit::UnusedUser();
    const struct {
        const char* name;
        bool asRootOnly;
        std::string path;
        EChange change;
        mode_t mode;
        std::string refusal;
    } rows[] = {
        {"a tool that is not there", false, Tool(), EChange::Remove, 0,
         tool + Tool() + " is missing or not a regular file"},
        {"a tool that its group may write", false, Tool(), EChange::Mode, 0775, tool + Tool() + writable},
        {"a tool that is a link to the tool", false, Tool(), EChange::Link, 0,
         tool + Tool() + " is missing or not a regular file"},
        {"a folder above the tool that everyone may write", false, libexec, EChange::Mode, 0777,
         tool + libexec + writable},
        {"a folder above the tool that another user owns, as a Homebrew prefix is", true, libexec,
         EChange::GiveAway, 0, tool + libexec + notTheirs},
        {"a tool that another user owns", true, Tool(), EChange::GiveAway, 0, tool + Tool() + notTheirs},
        {"a configuration folder that its group may write", false, folder, EChange::Mode, 0775,
         "the configuration's folder " + folder + ": " + folder + writable},
    };
    for (const auto& row : rows) {
        if (row.asRootOnly && ::geteuid() != 0) {
            continue;
        }
        std::filesystem::remove_all(sandbox_.PathOf("Volumes"));
        PutList();
        PutTool();
        MakeDirectories(cVolume + "/private/etc");
        switch (row.change) {
        case EChange::Remove:
            std::filesystem::remove(row.path);
            break;
        case EChange::Mode:
            std::filesystem::create_directories(std::filesystem::path(row.path).parent_path());
            if (!std::filesystem::exists(row.path)) std::filesystem::create_directory(row.path);
            std::filesystem::permissions(row.path, std::filesystem::perms(row.mode));
            break;
        case EChange::Link:
            std::filesystem::rename(row.path, row.path + ".real");
            std::filesystem::create_symlink(row.path + ".real", row.path);
            break;
        case EChange::GiveAway:
            ASSERT_EQ(::chown(row.path.c_str(), other.uid, other.gid), 0) << row.name;
            break;
        }

        const testkit::RunResult result = Install();
        EXPECT_EQ(result.status, 1) << row.name;
        EXPECT_EQ(result.err, "postinstall: will not use " + row.refusal + cRootAlone) << row.name;
        EXPECT_EQ(result.out, "") << row.name;
        EXPECT_EQ(List(), original_) << row.name;
        EXPECT_FALSE(std::filesystem::exists(sandbox_.PathOf(cVolume + cConfigPath))) << row.name;
    }
}

// The script as it is trusts root alone, up to "/": as root, its first refusals show
// whatever folders the sandbox lies in, since the tool itself is judged first.
TEST_F(Installer, AsItIsRefusesAToolThatIsMissingOrNotRoots) {
    if (::geteuid() != 0) GTEST_SKIP() << "the script as it is trusts root alone";
    sandbox_.Write("Scripts/postinstall-as-shipped", testkit::ReadFile(cExamples + "/installer/postinstall"));
    PutList();
    const testkit::RunResult missing = Install("Scripts/postinstall-as-shipped");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "postinstall: will not use the tool " + Tool() + ": " + Tool() +
                               " is missing or not a regular file" + cRootAlone);

    PutTool();
    const testkit::DroppedUser other = testkit::UnusedUser();
    ASSERT_EQ(::chown(Tool().c_str(), other.uid, other.gid), 0);
    const testkit::RunResult theirs = Install("Scripts/postinstall-as-shipped");
    EXPECT_EQ(theirs.status, 1);
    EXPECT_EQ(theirs.err, "postinstall: will not use the tool " + Tool() + ": " + Tool() +
                              " does not belong to user 0" + cRootAlone);
    EXPECT_EQ(List(), original_);
    EXPECT_FALSE(std::filesystem::exists(sandbox_.PathOf(cVolume + cConfigPath)));
}

}  // namespace
