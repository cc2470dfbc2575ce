// Runs the built tool as a user would: in a fresh temporary directory, with its arguments,
// and compares standard output, standard error, the exit status and the files afterwards.
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/RunTool.h"
#include "tests/support/FaultySystem.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ReachableCopy.h"
#include "tests/support/Sandbox.h"
#include "yel/file/System.h"

namespace {

// ---------------------------------------------------------------------------------------
// Fixture data: a small driver list, the same list after one update, and configurations.

const std::string cList = testkit::SmallDriverList();

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

const std::string cVendor = "\t\t<string>0x1234</string>\n";
const std::string cProduct = "\t\t<string>0x5678</string>\n";
const std::string cName = "\t\t<string>New &amp; Reader</string>\n";

/// The list with the configured entry put `times` times in front of each array.
std::string ListWith(int vendorTimes, int productTimes, int nameTimes) {
    std::string vendor, product, name;
    for (int i = 0; i < vendorTimes; ++i) vendor += cVendor;
    for (int i = 0; i < productTimes; ++i) product += cProduct;
    for (int i = 0; i < nameTimes; ++i) name += cName;
    std::string text = Replaced(cList, "\t\t<string>0x072F", vendor + "\t\t<string>0x072F");
    text = Replaced(text, "\t\t<string>0x90CC", product + "\t\t<string>0x90CC");
    return Replaced(text, "\t\t<string>ACME One", name + "\t\t<string>ACME One");
}

const std::string cUpdated = ListWith(1, 1, 1);

std::string Config(const std::string& fileName, const std::string& tree) {
    return "# Test configuration\n"
           "FileName=" +
           fileName +
           "\n"
           "Tree=" +
           tree +
           "\n"
           "ifdVendorID=0x1234\n"
           "ifdProductID=0x5678\n"
           "ifdFriendlyName=New & Reader\n";
}

const std::string cTree = "ifdVendorID:ifdProductID:ifdFriendlyName";
const std::string cConfig = Config("Info.plist", cTree);

const std::string cUsage =
    "Usage: Harlowmere <options> <command> <command parameters>\n\nCommands\n--------\n Update CCID config\n"
    "    update\n\n  General options:\n  ----------------\n    -v  - verbose mode.\n\n  Command parameters:\n"
    "  --------------\n    -config=...         - configuration file name.\n"
    "    Default configuration file Harlowmere.cfg.\n";
const std::string cHint = "Use parameter help (-h) to see help on usage.\n";

using Lines = std::vector<std::string>;

std::string Trace(const Lines& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

std::string Loaded(const std::string& text) { return "File loaded, size: " + std::to_string(text.size()); }
std::string Written(const std::string& text) { return "Data updated, size: " + std::to_string(text.size()); }
std::string FoundAt(const char* name, const std::string& text, const std::string& entry) {
    return std::string("Found \"") + name + "\" at position " + std::to_string(text.find(entry));
}

// clang-format off
const Lines cInsertTrace = {
    "Searching to insert \"0x1234\"", "Searching to insert \"0x5678\"", "Searching to insert \"New & Reader\""};

Lines operator+(Lines head, const Lines& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// ---------------------------------------------------------------------------------------
// The sandbox: a fresh directory with the entries a case sets up, and the tool run in it.

struct Entry {
    enum EKind { cFile, cDirectory, cLink, cFifo, cSparseFile } kind;
    std::string path;
    std::string content;  // the bytes of a file, the target of a link
};
// clang-format on
Entry File(const std::string& path, const std::string& content) { return {Entry::cFile, path, content}; }
Entry Directory(const std::string& path) { return {Entry::cDirectory, path, ""}; }
Entry Link(const std::string& path, const std::string& target) { return {Entry::cLink, path, target}; }
Entry Fifo(const std::string& path) { return {Entry::cFifo, path, ""}; }
/// A file of 4 TiB that takes no disk space: no allocator will hand out a block its size.
Entry HugeSparseFile(const std::string& path) { return {Entry::cSparseFile, path, ""}; }

using testkit::RunResult;
using testkit::Sandbox;

/// `text` without the address sanitizer's note on a refused allocation, which a sanitized
/// build of the tool prints when it is handed a file too large for memory.
std::string WithoutSanitizerNotes(const std::string& text) {
    std::string kept;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size() - 1) + 1;
        const std::string line = text.substr(start, end - start);
        if (line.rfind("==", 0) != 0 ||
            line.find("WARNING: AddressSanitizer failed to allocate") == std::string::npos) {
            kept += line;
        }
        start = end;
    }
    return kept;
}

/// A directory with an explicit mode, whatever the umask: the tool run as root refuses a
/// directory that others can write.
void MakeDirectory(const std::string& path) {
    std::filesystem::create_directory(path);
    std::filesystem::permissions(path, std::filesystem::perms(0755));
}

void Make(const Sandbox& sandbox, const Entry& entry) {
    const std::string path = sandbox.PathOf(entry.path);
    for (std::size_t slash = entry.path.find('/'); slash != std::string::npos;
         slash = entry.path.find('/', slash + 1)) {
        MakeDirectory(sandbox.PathOf(entry.path.substr(0, slash)));
    }
    switch (entry.kind) {
    case Entry::cFile:
        testkit::WriteFile(path, entry.content);
        break;
    case Entry::cDirectory:
        MakeDirectory(path);
        break;
    case Entry::cLink:
        std::filesystem::create_symlink(entry.content, path);
        break;
    case Entry::cFifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
    case Entry::cSparseFile:
        testkit::WriteFile(path, "");
        std::filesystem::resize_file(path, std::uintmax_t(1) << 42);
        break;
    }
}

/// Runs the tool in the sandbox, as `user` when one is given. A positive `fileSizeLimit`
/// caps the size of every file the tool writes, so that a write fails part way as on a
/// full disk.
RunResult RunTool(const Sandbox& sandbox, const std::vector<std::string>& arguments,
                  std::size_t fileSizeLimit = 0, const testkit::DroppedUser* user = nullptr) {
    testkit::RunOptions options;
    options.fileSizeLimit = fileSizeLimit;
    options.user = user;
    // A run that waits on a pipe or a device ends here instead of hanging the suite.
    options.alarmSeconds = 20;
    // A sanitized build must report a refused allocation as a null pointer, as malloc does.
    if (std::getenv("ASAN_OPTIONS") == nullptr) {
        options.environment["ASAN_OPTIONS"] = "allocator_may_return_null=1";
    }
    RunResult result = sandbox.Run(
        user != nullptr ? testkit::ReachableCopy(HARLOWMERE_BINARY) : HARLOWMERE_BINARY, arguments, options);
    result.err = WithoutSanitizerNotes(result.err);
    return result;
}

// ---------------------------------------------------------------------------------------
// The table of runs.

struct RunCase {
    const char* name;
    std::vector<std::string> arguments;
    std::vector<Entry> setup;
    std::string out;
    std::string err;
    int status;
    /// Files and the bytes they must hold afterwards.
    std::vector<std::pair<std::string, std::string>> after;
    std::size_t fileSizeLimit;
};

/// The banner of this build's platform, as the tool must print it there; empty for a
/// platform that has none written down.
std::string ExpectedBanner() {
    struct utsname system;
    if (::uname(&system) != 0) return "";
    const struct {
        const char* sysname;
        const char* machine;
        const char* banner;
    } platforms[] = {
        {"Linux", "x86_64", "Harlowmere version " HARLOWMERE_VERSION " for Linux x86_64.\n"},
        {"Linux", "aarch64", "Harlowmere version " HARLOWMERE_VERSION " for Linux arm64.\n"},
        {"Darwin", "x86_64", "Harlowmere version " HARLOWMERE_VERSION " for macOS x86_64.\n"},
        {"Darwin", "arm64", "Harlowmere version " HARLOWMERE_VERSION " for macOS arm64.\n"},
    };
    for (const auto& platform : platforms) {
        if (std::string(system.sysname) == platform.sysname &&
            std::string(system.machine) == platform.machine) {
            return platform.banner;
        }
    }
    return "";
}

const std::string cBannerText = ExpectedBanner();
const std::string cLoad = "Loading config from path \"Harlowmere.cfg\"...";
const std::string cCheckInfo = "Checking config location path \"Info.plist\"...";
const std::string cLocations = "Locations to check: Info.plist";

// Lists and configurations for the rows on how a value is written and where it may go.
std::string NameConfig(const std::string& tree, const std::string& friendlyName) {
    return Replaced(Config("Info.plist", tree), "New & Reader", friendlyName);
}
/// The list after an update whose friendly name went in as `entry`.
std::string UpdatedWith(const std::string& entry) { return Replaced(cUpdated, "New &amp; Reader", entry); }
const std::string cRawAmpersandList = Replaced(cList, "Foo &amp; Bar", "Foo & Bar");
const std::string cVendorArray =
    "\t<array>\n\t\t<string>0x072F</string>\n\t\t<string>0x08E6</string>\n\t</array>\n";
const std::string cVendorEmptyElement = Replaced(cList, cVendorArray, "\t<array/>\n");
const std::string cVendorString = Replaced(cList, cVendorArray, "\t<string>0x072F</string>\n");
const std::string cOnlyEmptyElements =
    "<plist version=\"1.0\">\n<dict>\n"
    "\t<key>ifdVendorID</key>\n\t<array/>\n\t<key>ifdProductID</key>\n\t<array/>\n"
    "\t<key>ifdFriendlyName</key>\n\t<array/>\n"
    "\t<key>CFBundleSupportedPlatforms</key>\n\t<array>\n\t\t<string>MacOSX</string>\n\t</array>\n"
    "</dict>\n</plist>\n";
const std::string cVendorKey = "\t<key>ifdVendorID</key>";
const std::string cOwnKeyComment = "\t<!-- ifdVendorID: the USB vendor of each reader -->\n";
const std::string cOtherKeyComment = "\t<!-- ifdProductID follows the vendors -->\n";
const std::string cThirdProduct = "\t\t<string>0x3437</string>\n";
const std::string cUnequalList =
    Replaced(cList, cThirdProduct, cThirdProduct + "\t\t<string>0x3438</string>\n");
const std::string cValueRefused = "Error: Value of ifdFriendlyName is not valid XML text\n";
const std::string cNoVendorArray = "Reason: the list has no array named ifdVendorID\n";
const std::string cFirstVendor = "\t\t<string>0x072F";
/// The list with a commented-out vendor, 0x1234, as the first line of its array.
const std::string cCommentedFirstVendorList =
    Replaced(cList, cFirstVendor, "\t\t<!-- <string>0x1234</string> -->\n" + cFirstVendor);
/// The list with a product written <string >0x0000</string> at index 1: an entry to a parser.
const std::string cSpacedTagList =
    Replaced(cList, cThirdProduct, "\t\t<string >0x0000</string>\n" + cThirdProduct);
const std::string cSpacedTagListUpdated =
    Replaced(Replaced(Replaced(cSpacedTagList, cFirstVendor, "\t\t<string>0x08E6</string>\n" + cFirstVendor),
                      "\t\t<string>0x90CC", "\t\t<string>0x3437</string>\n\t\t<string>0x90CC"),
             "\t\t<string>ACME One", "\t\t<string>Foo &amp; Bar</string>\n\t\t<string>ACME One");
const std::string cSpacedFirstVendorList =
    Replaced(cList, cFirstVendor, "\t\t<string >0x0000</string>\n" + cFirstVendor);
/// The list with a second array under the key ifdVendorID, on line 21.
const std::string cVendorKeyTwiceList =
    Replaced(cList, "</dict>",
             "\t<key>ifdVendorID</key>\n\t<array>\n\t\t<string>0x1234</string>\n\t</array>\n</dict>");
/// The cause of a refusal where the first <string> after ifdVendorID, on line `nameLine`,
/// stands on line `entryLine` outside its array.
std::string VendorOutsideItsArray(int nameLine, int entryLine) {
    return "Reason: the first <string> after ifdVendorID, found on line " + std::to_string(nameLine) +
           ", is on line " + std::to_string(entryLine) + ", outside an array of that name\n";
}

// Lists and configurations for the rows on when a reader counts as registered.
std::string ReaderConfig(const std::string& tree, const std::string& vendor, const std::string& product,
                         const std::string& name) {
    return "FileName=Info.plist\nTree=" + tree + "\nifdVendorID=" + vendor + "\nifdProductID=" + product +
           "\nifdFriendlyName=" + name + "\n";
}
const std::string cNameFirstTree = "ifdFriendlyName:ifdVendorID:ifdProductID";
/// The list with one more reader, (0x08E6, 0x90CC, Foo & Bar), whose every value stands
/// earlier as another reader's.
const std::string cThirdReaderList =
    Replaced(Replaced(Replaced(cList, "\t\t<string>0x08E6</string>\n",
                               "\t\t<string>0x08E6</string>\n\t\t<string>0x08E6</string>\n"),
                      cThirdProduct, cThirdProduct + "\t\t<string>0x90CC</string>\n"),
             "\t\t<string>Foo &amp; Bar</string>\n",
             "\t\t<string>Foo &amp; Bar</string>\n\t\t<string>Foo &amp; Bar</string>\n");
/// The list with a commented-out vendor and an empty product name among the entries:
/// index 1 holds (0x08E6, "", Foo & Bar) and index 2 (0x1234, 0x5678, New & Reader).
const std::string cCommentedList =
    Replaced(Replaced(Replaced(cList, "\t\t<string>0x08E6</string>\n",
                               "\t\t<!-- <string>0x0000</string> "
                               "-->\n\t\t<string>0x08E6</string>\n\t\t<string>0x1234</string>\n"),
                      cThirdProduct, "\t\t<string/>\n\t\t<string>0x5678</string>\n"),
             "\t\t<string>Foo &amp; Bar</string>\n", "\t\t<string>Foo &amp; Bar</string>\n" + cName);
/// A new product of a listed vendor under an existing name: every value stands in the
/// list, the product only as another reader's.
const std::string cNewProductConfig = ReaderConfig(cTree, "0x072F", "0x3437", "ACME One");
const std::string cNewProductList = Replaced(
    Replaced(Replaced(cList, "\t\t<string>0x072F", "\t\t<string>0x072F</string>\n\t\t<string>0x072F"),
             "\t\t<string>0x90CC", "\t\t<string>0x3437</string>\n\t\t<string>0x90CC"),
    "\t\t<string>ACME One", "\t\t<string>ACME One</string>\n\t\t<string>ACME One");
const Lines cNewProductTrace = {"Searching to insert \"0x072F\"", "Searching to insert \"0x3437\"",
                                "Searching to insert \"ACME One\""};
const std::string cBinaryList(
    "\x62\x70\x6c\x69\x73\x74\x30\x30\xd3\x01\x02\x03\x04\x06\x08\x5f\x10\x0f\x69\x66\x64\x46\x72\x69"
    "\x65\x6e\x64\x6c\x79\x4e\x61\x6d\x65\x5c\x69\x66\x64\x50\x72\x6f\x64\x75\x63\x74\x49\x44\x5b\x69"
    "\x66\x64\x56\x65\x6e\x64\x6f\x72\x49\x44\xa1\x05\x58\x41\x43\x4d\x45\x20\x4f\x6e\x65\xa1\x07\x56"
    "\x30\x78\x39\x30\x43\x43\xa1\x09\x56\x30\x78\x30\x37\x32\x46\x08\x0f\x21\x2e\x3a\x3c\x45\x47\x4e"
    "\x50\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x0a\x00\x00\x00\x00\x00\x00\x00"
    "\x00\x00\x00\x00\x00\x00\x00\x00\x57",
    129);
/// `ascii` in UTF-16 or UTF-32 of the given byte order, with or without the byte-order mark.
std::string Wide(const std::string& ascii, int width, bool bigEndian, bool mark) {
    std::string wide;
    for (const char c : (mark ? std::string("\x01") : std::string()) + ascii) {
        std::string unit(static_cast<std::size_t>(width), '\0');
        const char low = c == '\x01' ? '\xFF' : c;
        const char high = c == '\x01' ? '\xFE' : '\0';
        unit[bigEndian ? width - 1 : 0] = low;
        unit[bigEndian ? width - 2 : 1] = high;
        wide += unit;
    }
    return wide;
}
const std::string cUtf16List = Wide(cList, 2, false, true);
const std::string cUtf16ListWithoutMark = Wide(cList, 2, true, false);
const std::string cUtf32List = Wide(cList, 4, false, true);
const std::string cNotUtf8Hint = "Hint: Info.plist is not UTF-8 text; convert it to UTF-8 first\n";
const std::string cNoConfig = "Reason: Harlowmere.cfg: No such file or directory\n";

// clang-format off
const RunCase cRunCases[] = {
    // The command line.
    {"ShortHelp", {"-h"}, {}, cBannerText + cUsage, "", 0, {}, 0},
    {"LongHelp", {"-help", "-x"}, {}, cBannerText + cUsage, "", 0, {}, 0},
    {"DoubleDashHelp", {"--help"}, {}, cBannerText + cUsage, "", 0, {}, 0},
    {"HelpWordAfterCommandIsUnknownOption", {"update", "-h"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cList)},
     "", cBannerText + "Error: Unknown option \"h\"\n" + cHint, 1, {{"Info.plist", cList}}, 0},
    {"UnknownOption", {"update", "-q"}, {}, "", cBannerText + "Error: Unknown option \"q\"\n" + cHint, 1, {}, 0},
    {"UnknownParameter", {"update", "verbose"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cList)}, "",
     cBannerText + "Error: Unknown parameter \"verbose\"\n" + cHint, 1, {{"Info.plist", cList}}, 0},
    {"VerboseInCommandSlotRejectsUpdateAfterIt", {"-v", "update"}, {}, "",
     cBannerText + "Error: Unknown parameter \"update\"\n" + cHint, 1, {}, 0},
    {"VerboseInCommandSlotUpdatesQuietly", {"-v"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cList)}, "",
     "", 0, {{"Info.plist", cUpdated}}, 0},
    {"NoArgumentsUpdatesQuietly", {}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cList)}, "", "", 0,
     {{"Info.plist", cUpdated}}, 0},
    {"AnyWordInCommandSlotUpdates", {"help"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cList)}, "", "",
     0, {{"Info.plist", cUpdated}}, 0},
    {"ConfigInCommandSlotIsIgnored", {"-config=other.cfg"}, {File("other.cfg", cConfig), File("Info.plist", cList)},
     "Error: FileConfig: unable to open config file Harlowmere.cfg\n", cNoConfig, 99, {{"Info.plist", cList}}, 0},
    {"LaterConfigWins", {"update", "-config=missing.cfg", "-config=sub/my.cfg", "-v"},
     {File("sub/my.cfg", Config("Info.plist", "ifdVendorID")), File("Info.plist", cList)},
     Trace(Lines{"Loading config from path \"sub/my.cfg\"...", cLocations, cCheckInfo, Loaded(cList),
            "Searching to insert \"0x1234\"", Written(ListWith(1, 0, 0))}),
     "", 0, {{"Info.plist", ListWith(1, 0, 0)}}, 0},
    {"EmptyConfigPath", {"update", "-config="}, {File("Harlowmere.cfg", cConfig)},
     "Error: FileConfig: unable to open config file \n", "Reason: \"\": No such file or directory\n", 99, {}, 0},
    {"MissingConfig", {"update"}, {File("Info.plist", cList)},
     "Error: FileConfig: unable to open config file Harlowmere.cfg\n", cNoConfig, 99, {{"Info.plist", cList}}, 0},
    {"WrongConfigLine", {"update"}, {File("Harlowmere.cfg", "FileName=Info.plist\njunk\n"), File("Info.plist", cList)},
     "Error: FileConfig: wrong data in config file Harlowmere.cfg in line 2\n",
     "Reason: line 2 is neither blank, nor a comment, nor name=value with a name\n", 99, {{"Info.plist", cList}}, 0},
    {"RestoreIsNotImplemented", {"restore"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cList)},
     "Error: Restore not implemented\n", "", 99, {{"Info.plist", cList}}, 0},
    {"RestoreReadsConfigFirst", {"restore"}, {}, "Error: FileConfig: unable to open config file Harlowmere.cfg\n",
     cNoConfig, 99, {}, 0},

    // Choosing the file among the candidates.
    {"DirectoryCandidateSkipped", {"update", "-v"},
     {File("Harlowmere.cfg", Config("drivers:Info.plist", cTree)), Directory("drivers"), File("Info.plist", cList)},
     Trace(Lines{cLoad, "Locations to check: drivers:Info.plist", "Checking config location path \"drivers\"...",
            cCheckInfo, Loaded(cList)} + cInsertTrace + Lines{Written(cUpdated)}),
     "", 0, {{"Info.plist", cUpdated}}, 0},
    {"LinkCandidateFollowed", {"update"},
     {File("Harlowmere.cfg", Config("Info.plist", cTree)), File("bundle/Info.plist", cList),
      Link("Info.plist", "bundle/Info.plist")},
     "", "", 0, {{"bundle/Info.plist", cUpdated}}, 0},
    {"DanglingLinkSkipped", {"update", "-v"},
     {File("Harlowmere.cfg", Config("gone.plist:Info.plist", cTree)), Link("gone.plist", "nowhere"),
      File("Info.plist", cList)},
     Trace(Lines{cLoad, "Locations to check: gone.plist:Info.plist", "Checking config location path \"gone.plist\"...",
            cCheckInfo, Loaded(cList)} + cInsertTrace + Lines{Written(cUpdated)}),
     "", 0, {{"Info.plist", cUpdated}}, 0},
    {"SpacesAroundCandidatesKept", {"update", "-v"},
     {File("Harlowmere.cfg", Config("Info.plist : Info.plist", cTree)), File(" Info.plist", cList),
      File("Info.plist", cList)},
     Trace(Lines{cLoad, "Locations to check: Info.plist : Info.plist",
            "Checking config location path \"Info.plist \"...", "Checking config location path \" Info.plist\"...",
            Loaded(cList)} + cInsertTrace + Lines{Written(cUpdated)}),
     "", 0, {{" Info.plist", cUpdated}, {"Info.plist", cList}}, 0},
    {"EmptyCandidatesLogged", {"update", "-v"}, {File("Harlowmere.cfg", Config(":", cTree))},
     Trace(Lines{cLoad, "Locations to check: :", "Checking config location path \"\"...",
            "Checking config location path \"\"...", "Error: Location not found"}),
     "Reason: no candidate exists as a file: \"\": No such file or directory; \"\": No such file or directory\n", 99, {}, 0},
    {"MissingFileNameIsOneEmptyCandidate", {"update", "-v"}, {File("Harlowmere.cfg", "Tree=" + cTree + "\n")},
     Trace(Lines{cLoad, "Locations to check: ", "Checking config location path \"\"...", "Error: Location not found"}),
     "Reason: no candidate exists as a file: \"\": No such file or directory\n", 99, {}, 0},
    {"EveryCandidatePassedOverSaysWhy", {"update"},
     {File("Harlowmere.cfg", Config("drivers:gone.plist:missing/Info.plist:Info.plist/x", cTree)), Directory("drivers"),
      Link("gone.plist", "nowhere"), File("Info.plist", cList)},
     "Error: Location not found\n",
     "Reason: no candidate exists as a file: drivers: a directory; gone.plist: a symbolic link to nothing; "
     "missing/Info.plist: No such file or directory; Info.plist/x: Not a directory\n", 99, {{"Info.plist", cList}}, 0},
    {"NamedPipeRefusedWithoutHanging", {"update"}, {File("Harlowmere.cfg", Config("pipe", cTree)), Fifo("pipe")},
     "Error: Not a regular file: pipe\n", "Reason: pipe is a named pipe\n", 99, {}, 0},

    // The update itself.
    {"UpdateTraceInOrder", {"update", "-v"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cList)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cList)} + cInsertTrace +
           Lines{Written(cUpdated)}),
     "", 0, {{"Info.plist", cUpdated}}, 0},
    {"AlreadyUpdatedNotRewritten", {"update", "-v"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cUpdated)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cUpdated),
            FoundAt("ifdVendorID", cUpdated, "<string>0x1234</string>"),
            FoundAt("ifdProductID", cUpdated, "<string>0x5678</string>"),
            FoundAt("ifdFriendlyName", cUpdated, "<string>New &amp; Reader</string>"), "Already updated"}),
     "", 0, {{"Info.plist", cUpdated}}, 0},
    {"NamesOutOfFileOrderFindTheReaderRegistered", {"update", "-v"},
     {File("Harlowmere.cfg", Config("Info.plist", "ifdProductID:ifdVendorID:ifdFriendlyName")),
      File("Info.plist", cUpdated)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cUpdated),
            FoundAt("ifdProductID", cUpdated, "<string>0x5678</string>"),
            FoundAt("ifdFriendlyName", cUpdated, "<string>New &amp; Reader</string>"), "Registered at index 0",
            "Already updated"}),
     "", 0, {{"Info.plist", cUpdated}}, 0},
    {"NamesOutOfFileOrderInsertOnce", {"update", "-v"},
     {File("Harlowmere.cfg", Config("Info.plist", cNameFirstTree)), File("Info.plist", cList)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cList), "Searching to insert \"New & Reader\"",
            "Searching to insert \"0x1234\"", "Searching to insert \"0x5678\"", Written(cUpdated)}),
     "", 0, {{"Info.plist", cUpdated}}, 0},
    {"NewProductOfAListedVendorIsInserted", {"update", "-v"},
     {File("Harlowmere.cfg", cNewProductConfig), File("Info.plist", cList)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cList), FoundAt("ifdVendorID", cList, "<string>0x072F"),
            FoundAt("ifdProductID", cList, "<string>0x3437"), FoundAt("ifdFriendlyName", cList, "<string>ACME One"),
            "The entries found belong to other readers"} + cNewProductTrace + Lines{Written(cNewProductList)}),
     "", 0, {{"Info.plist", cNewProductList}}, 0},
    {"NewProductOfAListedVendorOnceInsertedIsRegistered", {"update"},
     {File("Harlowmere.cfg", cNewProductConfig), File("Info.plist", cNewProductList)},
     "", "", 0, {{"Info.plist", cNewProductList}}, 0},
    {"EntriesOfOtherReadersOnlyAreInserted", {"update", "-v"},
     {File("Harlowmere.cfg", ReaderConfig(cTree, "0x08E6", "0x90CC", "Foo & Bar")), File("Info.plist", cList)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cList), FoundAt("ifdVendorID", cList, "<string>0x08E6"),
            FoundAt("ifdProductID", cList, "<string>0x90CC"), FoundAt("ifdFriendlyName", cList, "<string>Foo &amp;"),
            "The entries found belong to other readers", "Searching to insert \"0x08E6\"",
            "Searching to insert \"0x90CC\"", "Searching to insert \"Foo & Bar\"",
            Written(Replaced(Replaced(Replaced(cUpdated, "0x1234", "0x08E6"), "0x5678", "0x90CC"), "New &amp; Reader", "Foo &amp; Bar"))}),
     "", 0, {{"Info.plist", Replaced(Replaced(Replaced(cUpdated, "0x1234", "0x08E6"), "0x5678", "0x90CC"), "New &amp; Reader", "Foo &amp; Bar")}}, 0},
    {"ReaderAtALaterIndexIsRegistered", {"update", "-v"},
     {File("Harlowmere.cfg", ReaderConfig(cTree, "0x08E6", "0x90CC", "Foo & Bar")), File("Info.plist", cThirdReaderList)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cThirdReaderList),
            FoundAt("ifdVendorID", cThirdReaderList, "<string>0x08E6"),
            FoundAt("ifdProductID", cThirdReaderList, "<string>0x90CC"),
            FoundAt("ifdFriendlyName", cThirdReaderList, "<string>Foo &amp;"),
            "Already updated"}),
     "", 0, {{"Info.plist", cThirdReaderList}}, 0},
    {"ReaderAtALaterIndexIsRegisteredWhereTheSearchInOrderMisses", {"update", "-v"},
     {File("Harlowmere.cfg", ReaderConfig(cNameFirstTree, "0x08E6", "0x90CC", "Foo & Bar")),
      File("Info.plist", cThirdReaderList)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cThirdReaderList),
            FoundAt("ifdFriendlyName", cThirdReaderList, "<string>Foo &amp;"), "Registered at index 2", "Already updated"}),
     "", 0, {{"Info.plist", cThirdReaderList}}, 0},
    {"CommentedEntryIsNoIndex", {"update", "-v"},
     {File("Harlowmere.cfg", Config("Info.plist", cNameFirstTree)), File("Info.plist", cCommentedList)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cCommentedList),
            FoundAt("ifdFriendlyName", cCommentedList, "<string>New &amp;"), "Registered at index 2",
            "Already updated"}),
     "", 0, {{"Info.plist", cCommentedList}}, 0},
    {"EmptyEntryIsAnIndex", {"update", "-v"},
     {File("Harlowmere.cfg", ReaderConfig(cTree, "0x08E6", "", "Foo & Bar")), File("Info.plist", cCommentedList)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cCommentedList),
            FoundAt("ifdVendorID", cCommentedList, "<string>0x08E6"),
            FoundAt("ifdFriendlyName", cCommentedList, "<string>Foo &amp;"), "Registered at index 1",
            "Already updated"}),
     "", 0, {{"Info.plist", cCommentedList}}, 0},
    {"EntryWithSpacedTagIsAnIndex", {"update"},
     {File("Harlowmere.cfg", ReaderConfig(cTree, "0x08E6", "0x3437", "Foo & Bar")), File("Info.plist", cSpacedTagList)},
     "", "Warning: the arrays of Tree hold 2, 3 and 2 entries\n", 0, {{"Info.plist", cSpacedTagListUpdated}}, 0},
    {"KeyStandingTwiceRefused", {"update"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cVendorKeyTwiceList)},
     "Error: The list has more than one array named ifdVendorID\n",
     "Reason: ifdVendorID stands in the keys on lines 4 and 21\n", 99, {{"Info.plist", cVendorKeyTwiceList}}, 0},
    {"NameTwiceInTreeRefused", {"update"},
     {File("Harlowmere.cfg", Config("Info.plist", "ifdVendorID:ifdProductID:ifdVendorID")), File("Info.plist", cList)},
     "Error: Tree names the array of ifdVendorID twice\n", "", 99, {{"Info.plist", cList}}, 0},
    {"TwoNamesReachingOneArrayRefused", {"update"},
     {File("Harlowmere.cfg", Config("Info.plist", "ifdVendorID:VendorID") + "VendorID=0x1\n"), File("Info.plist", cList)},
     "Error: Tree names the array of ifdVendorID twice\n", "", 99, {{"Info.plist", cList}}, 0},
    {"BinaryListHinted", {"update"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cBinaryList)},
     "Error: <string>[x] not found\n",
     "Hint: Info.plist is a binary property list; convert it to XML first (plutil -convert xml1 Info.plist)\n"
     "Reason: no <string> follows ifdVendorID, found on line 1\n", 99,
     {{"Info.plist", cBinaryList}}, 0},
    {"Utf16ListHinted", {"update"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cUtf16List)},
     "Error: Tree[x] not found\n", cNotUtf8Hint + cNoVendorArray, 99, {{"Info.plist", cUtf16List}}, 0},
    {"Utf16ListWithoutMarkHinted", {"update"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cUtf16ListWithoutMark)},
     "Error: Tree[x] not found\n", cNotUtf8Hint + cNoVendorArray, 99, {{"Info.plist", cUtf16ListWithoutMark}}, 0},
    {"Utf32ListHinted", {"update"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cUtf32List)},
     "Error: Tree[x] not found\n", cNotUtf8Hint + cNoVendorArray, 99, {{"Info.plist", cUtf32List}}, 0},
    {"PartialPresenceInsertsEverything", {"update"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", ListWith(1, 0, 0))},
     "", "Warning: the arrays of Tree hold 3, 2 and 2 entries\n", 0, {{"Info.plist", ListWith(2, 1, 1)}}, 0},
    {"MissingArrayName", {"update", "-v"},
     {File("Harlowmere.cfg", Config("Info.plist", "ifdVendorID:ifdSerialNumber")), File("Info.plist", cList)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cList), "Searching to insert \"0x1234\"",
            "Searching to insert \"\"", "Error: Tree[x] not found"}),
     "Reason: the list has no array named ifdSerialNumber\n", 99, {{"Info.plist", cList}}, 0},
    {"NoStringAfterName", {"update"},
     {File("Harlowmere.cfg", Config("Info.plist", "Tail")), File("Info.plist", cList + "<key>Tail</key>\n")},
     "Error: <string>[x] not found\n", "Reason: no <string> follows Tail, found on line 23\n", 99,
     {{"Info.plist", cList + "<key>Tail</key>\n"}}, 0},
    {"ArrayWithoutEntryRefused", {"update"},
     {File("Harlowmere.cfg", Config("Info.plist", "Empty:ifdVendorID")),
      File("Info.plist", "<key>Empty</key>\n<array>\n</array>\n" + cList)},
     "Error: <string>[x] not found\n",
     "Reason: the first <string> after Empty, found on line 1, is on line 9, outside an array of that name\n", 99,
     {{"Info.plist", "<key>Empty</key>\n<array>\n</array>\n" + cList}}, 0},
    {"NoArrayEndAfterName", {"update"},
     {File("Harlowmere.cfg", Config("Info.plist", "Tail")),
      File("Info.plist", cList + "<key>Tail</key>\n<string>x</string>\n")},
     "Error: </array>[x] not found\n", "Reason: no </array> follows Tail, found on line 23\n", 99,
     {{"Info.plist", cList + "<key>Tail</key>\n<string>x</string>\n"}}, 0},
    {"EmptyFileHasNoArrays", {"update"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", "")},
     "Error: Tree[x] not found\n", cNoVendorArray, 99, {{"Info.plist", ""}}, 0},
    {"MissingTreeRefused", {"update"}, {File("Harlowmere.cfg", "FileName=Info.plist\n"), File("Info.plist", cList)},
     "Error: Tree holds an empty array name\n", "", 99, {{"Info.plist", cList}}, 0},
    {"DoubledColonInTreeRefused", {"update"},
     {File("Harlowmere.cfg", Config("Info.plist", "ifdVendorID::ifdFriendlyName")), File("Info.plist", cList)},
     "Error: Tree holds an empty array name\n", "", 99, {{"Info.plist", cList}}, 0},
    {"TrailingColonInTreeRefused", {"update"},
     {File("Harlowmere.cfg", Config("Info.plist", cTree + ":")), File("Info.plist", cList)},
     "Error: Tree holds an empty array name\n", "", 99, {{"Info.plist", cList}}, 0},
    {"FileTooLargeForMemory", {"update"}, {File("Harlowmere.cfg", cConfig), HugeSparseFile("Info.plist")},
     "Exception: 0x8009000e ERROR_MEM.\n",
     "Reason: not enough memory to read the whole of Info.plist: it holds 4398046511104 bytes\n", 1, {}, 0},
    {"FailedWriteLeavesFileByteIdentical", {"update"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cList)},
     "Exception: 0x1d ERROR_WRITE.\n",
     "Reason: cannot write the new content of Info.plist to its temporary file: File too large\n", 1,
     {{"Info.plist", cList}}, cList.size() + 10},

    // How a value is written into the list, and which values it cannot carry.
    {"ReferenceInValueFindsEntryWrittenEscaped", {"update", "-v"},
     {File("Harlowmere.cfg", NameConfig("ifdFriendlyName", "Foo &amp; Bar")), File("Info.plist", cList)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cList),
            FoundAt("ifdFriendlyName", cList, "<string>Foo &amp; Bar</string>"), "Already updated"}),
     "", 0, {{"Info.plist", cList}}, 0},
    {"BareAmpersandFindsEntryWrittenEscaped", {"update", "-v"},
     {File("Harlowmere.cfg", NameConfig("ifdFriendlyName", "Foo & Bar")), File("Info.plist", cList)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cList),
            FoundAt("ifdFriendlyName", cList, "<string>Foo &amp; Bar</string>"), "Already updated"}),
     "", 0, {{"Info.plist", cList}}, 0},
    {"BareAmpersandFindsEntryWrittenRawByEarlierRuns", {"update", "-v"},
     {File("Harlowmere.cfg", NameConfig("ifdFriendlyName", "Foo & Bar")), File("Info.plist", cRawAmpersandList)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cRawAmpersandList),
            FoundAt("ifdFriendlyName", cRawAmpersandList, "<string>Foo & Bar</string>"), "Already updated"}),
     "", 0, {{"Info.plist", cRawAmpersandList}}, 0},
    {"ReferenceInValueInsertedAsWritten", {"update"},
     {File("Harlowmere.cfg", NameConfig(cTree, "Sample &amp; Sons")), File("Info.plist", cList)},
     "", "", 0, {{"Info.plist", UpdatedWith("Sample &amp; Sons")}}, 0},
    {"BareAmpersandInsertsTheSameBytes", {"update"},
     {File("Harlowmere.cfg", NameConfig(cTree, "Sample & Sons")), File("Info.plist", cList)},
     "", "", 0, {{"Info.plist", UpdatedWith("Sample &amp; Sons")}}, 0},
    {"CdataEndEscaped", {"update"}, {File("Harlowmere.cfg", NameConfig(cTree, "Reader ]]> Two")), File("Info.plist", cList)},
     "", "", 0, {{"Info.plist", UpdatedWith("Reader ]]&gt; Two")}}, 0},
    {"NulAndUppercaseHexReferencesEscaped", {"update"},
     {File("Harlowmere.cfg", NameConfig(cTree, "A&##0;B&##X41;")), File("Info.plist", cList)},
     "", "", 0, {{"Info.plist", UpdatedWith("A&amp;#0;B&amp;#X41;")}}, 0},
    {"ControlCharacterRefusedBeforeAnyInsertion", {"update", "-v"},
     {File("Harlowmere.cfg", NameConfig(cTree, "Bad \001 Reader")), File("Info.plist", cList)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cList)}) + cValueRefused, "", 99, {{"Info.plist", cList}}, 0},
    {"DeleteCharacterCarried", {"update"}, {File("Harlowmere.cfg", NameConfig(cTree, "Reader \x7f Two")), File("Info.plist", cList)},
     "", "", 0, {{"Info.plist", UpdatedWith("Reader \x7f Two")}}, 0},
    {"EscapeCharacterRefused", {"update"}, {File("Harlowmere.cfg", NameConfig(cTree, "\033[1mBold")), File("Info.plist", cList)},
     cValueRefused, "", 99, {{"Info.plist", cList}}, 0},
    {"InvalidUtf8Refused", {"update"}, {File("Harlowmere.cfg", NameConfig(cTree, "\377\376Reader")), File("Info.plist", cList)},
     cValueRefused, "", 99, {{"Info.plist", cList}}, 0},
    {"NonCharacterFFFFRefused", {"update"}, {File("Harlowmere.cfg", NameConfig(cTree, "Reader \xef\xbf\xbf")), File("Info.plist", cList)},
     cValueRefused, "", 99, {{"Info.plist", cList}}, 0},
    {"ValueRefusedBeforeAMissingName", {"update"},
     {File("Harlowmere.cfg", NameConfig("ifdVendorID:ifdSerialNumber:ifdFriendlyName", "Bad \001")), File("Info.plist", cList)},
     cValueRefused, "", 99, {{"Info.plist", cList}}, 0},
    {"EmptyNameRefusedBeforeValue", {"update"},
     {File("Harlowmere.cfg", NameConfig("ifdVendorID::ifdFriendlyName", "Bad \001")), File("Info.plist", cList)},
     "Error: Tree holds an empty array name\n", "", 99, {{"Info.plist", cList}}, 0},
    {"AlreadyPresentValueIsNotJudged", {"update"},
     {File("Harlowmere.cfg", NameConfig("ifdFriendlyName", "Bad \001")), File("Info.plist", UpdatedWith("Bad \001"))},
     "", "", 0, {{"Info.plist", UpdatedWith("Bad \001")}}, 0},

    // Only the array that belongs to a name takes its value.
    {"EmptyArrayElementRefused", {"update"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cVendorEmptyElement)},
     "Error: <string>[x] not found\n", VendorOutsideItsArray(4, 9), 99, {{"Info.plist", cVendorEmptyElement}}, 0},
    {"EmptyArrayElementForEveryNameRefused", {"update"},
     {File("Harlowmere.cfg", cConfig), File("Info.plist", cOnlyEmptyElements)},
     "Error: <string>[x] not found\n", VendorOutsideItsArray(3, 11), 99, {{"Info.plist", cOnlyEmptyElements}}, 0},
    {"StringValuedKeyRefused", {"update"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cVendorString)},
     "Error: <string>[x] not found\n", VendorOutsideItsArray(4, 5), 99, {{"Info.plist", cVendorString}}, 0},
    {"NameInCommentBeforeItsOwnKeyFindsItsArray", {"update"},
     {File("Harlowmere.cfg", cConfig), File("Info.plist", Replaced(cList, cVendorKey, cOwnKeyComment + cVendorKey))},
     "", "", 0, {{"Info.plist", Replaced(cUpdated, cVendorKey, cOwnKeyComment + cVendorKey)}}, 0},
    {"NameInCommentBeforeAnotherKeysArrayRefused", {"update"},
     {File("Harlowmere.cfg", cConfig), File("Info.plist", Replaced(cList, cVendorKey, cOtherKeyComment + cVendorKey))},
     "Error: <string>[x] not found\n",
     "Reason: the first <string> after ifdProductID, found on line 4, is on line 7, outside an array of that name\n", 99,
     {{"Info.plist", Replaced(cList, cVendorKey, cOtherKeyComment + cVendorKey)}}, 0},
    {"SpacedStringTagFirstRefused", {"update"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cSpacedFirstVendorList)},
     "Error: <string>[x] not found\n",
     "Reason: the first entry of the array of ifdVendorID, on line 6, does not begin with <string>\n", 99,
     {{"Info.plist", cSpacedFirstVendorList}}, 0},
    {"CommentedFirstEntryRefusedNotAlreadyUpdated", {"update", "-v"},
     {File("Harlowmere.cfg", ReaderConfig(cTree, "0x1234", "0x3437", "Foo & Bar")), File("Info.plist", cCommentedFirstVendorList)},
     Trace(Lines{cLoad, cLocations, cCheckInfo, Loaded(cCommentedFirstVendorList),
            FoundAt("ifdVendorID", cCommentedFirstVendorList, "<string>0x1234"),
            FoundAt("ifdProductID", cCommentedFirstVendorList, "<string>0x3437"),
            FoundAt("ifdFriendlyName", cCommentedFirstVendorList, "<string>Foo &amp;"),
            "Searching to insert \"0x1234\"", "Error: <string>[x] not found"}),
     "Reason: the first <string> after ifdVendorID, found on line 4, stands inside the comment that begins on line 6\n",
     99, {{"Info.plist", cCommentedFirstVendorList}}, 0},
    {"ValueThatWouldHideAnotherArrayRefused", {"update"},
     {File("Harlowmere.cfg", ReaderConfig("ifdProductID:ifdVendorID", "ifdProductID Reader", "0x5678", "")),
      File("Info.plist", cList)},
     "Error: Value of ifdVendorID would hide the array of ifdProductID\n",
     "Reason: the new entry of ifdVendorID, on line 6, would hold ifdProductID, and a later run would take that for "
     "the place of its array\n", 99, {{"Info.plist", cList}}, 0},
    {"UnequalArraysWarnedAndUpdated", {"update"}, {File("Harlowmere.cfg", cConfig), File("Info.plist", cUnequalList)},
     "", "Warning: the arrays of Tree hold 2, 3 and 2 entries\n", 0,
     {{"Info.plist", Replaced(cUpdated, cThirdProduct, cThirdProduct + "\t\t<string>0x3438</string>\n")}}, 0},
};
// clang-format on

void PrintTo(const RunCase& row, std::ostream* stream) { *stream << row.name; }

/// Runs one row of the table, as the user running the tests or, with `unprivileged`, as a
/// user that no account has.
void CheckRun(const RunCase& row, bool unprivileged) {
    Sandbox sandbox;
    for (const Entry& entry : row.setup) Make(sandbox, entry);
    const testkit::DroppedUser user = testkit::UnusedUser();
    if (unprivileged) sandbox.GiveTo(user);

    const RunResult result =
        RunTool(sandbox, row.arguments, row.fileSizeLimit, unprivileged ? &user : nullptr);

    EXPECT_EQ(result.out, row.out);
    EXPECT_EQ(result.err, row.err);
    EXPECT_EQ(result.status, row.status);
    for (const auto& [path, bytes] : row.after) {
        EXPECT_EQ(sandbox.Read(path), bytes) << path;
    }
}

class EndToEnd : public testing::TestWithParam<RunCase> {};

TEST_P(EndToEnd, Run) { CheckRun(GetParam(), false); }

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(cRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// Root is trusted with more than a user is; the same table must hold for an ordinary user.
class EndToEndUnprivileged : public testing::TestWithParam<RunCase> {};

TEST_P(EndToEndUnprivileged, Run) {
    if (::geteuid() != 0) GTEST_SKIP() << "the table above already ran without privilege";
    CheckRun(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEndUnprivileged, testing::ValuesIn(cRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// What a table row cannot show: metadata of the file, and the directory around it.

struct stat StatusOf(const std::string& path, bool followLinks = true) {
    struct stat status = {};
    if (followLinks) {
        ::stat(path.c_str(), &status);
    } else {
        ::lstat(path.c_str(), &status);
    }
    return status;
}

/// A sandbox holding the test configuration and the driver's list as Info.plist.
class EndToEndFile : public testing::Test {
protected:
    void MakeList(const std::string& content, mode_t mode = 0644) {
        Make(sandbox_, File("Harlowmere.cfg", cConfig));
        Make(sandbox_, File("Info.plist", content));
        ASSERT_EQ(::chmod(ListPath().c_str(), mode), 0);
    }
    std::string ListPath() const { return sandbox_.PathOf("Info.plist"); }

    Sandbox sandbox_;
};

TEST_F(EndToEndFile, AlreadyUpdatedKeepsModificationTime) {
    MakeList(cUpdated);
    const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimes(ListPath().c_str(), past), 0);

    EXPECT_EQ(RunTool(sandbox_, {}).status, 0);
    EXPECT_EQ(StatusOf(ListPath()).st_mtime, 1000000000);
    EXPECT_EQ(sandbox_.Read("Info.plist"), cUpdated);
}

TEST_F(EndToEndFile, SecondRunReportsAlreadyUpdated) {
    MakeList(cList);
    ASSERT_EQ(RunTool(sandbox_, {}).status, 0);

    const RunResult second = RunTool(sandbox_, {"update", "-v"});
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.out.find("\nAlready updated\n"), std::string::npos) << second.out;
    EXPECT_EQ(sandbox_.Read("Info.plist"), cUpdated);
}

TEST_F(EndToEndFile, UpdateKeepsSymlinkAndReplacesItsTarget) {
    Make(sandbox_, File("Harlowmere.cfg", cConfig));
    Make(sandbox_, File("bundle/Info.plist", cList));
    Make(sandbox_, Link("Info.plist", "bundle/Info.plist"));

    EXPECT_EQ(RunTool(sandbox_, {}).status, 0);
    EXPECT_TRUE(S_ISLNK(StatusOf(ListPath(), false).st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(ListPath()), "bundle/Info.plist");
    EXPECT_EQ(sandbox_.Read("bundle/Info.plist"), cUpdated);
}

TEST_F(EndToEndFile, UpdateKeepsPermissionBits) {
    MakeList(cList, 0640);

    EXPECT_EQ(RunTool(sandbox_, {}).status, 0);
    EXPECT_EQ(StatusOf(ListPath()).st_mode & 07777, 0640u);
    EXPECT_EQ(sandbox_.Read("Info.plist"), cUpdated);
}

TEST_F(EndToEndFile, FailedWriteLeavesNoTemporaryFileBehind) {
    MakeList(cList);

    EXPECT_EQ(RunTool(sandbox_, {}, cList.size() + 10).status, 1);
    EXPECT_EQ(sandbox_.Names(), (std::vector<std::string>{"Harlowmere.cfg", "Info.plist"}));
}

/// A list whose mode withholds a right, and what the run reports.
struct RightsCase {
    const char* name;
    mode_t mode;
    const char* out;
    const char* err;
};

void PrintTo(const RightsCase& row, std::ostream* out) { *out << row.name; }

// Permission bits stop no one running as root, so these need an ordinary user: the tests'
// own, or under root a user that no account has.
class EndToEndFileRights : public EndToEndFile, public testing::WithParamInterface<RightsCase> {};

TEST_P(EndToEndFileRights, FileWithoutRightsIsRefusedAndLeftAlone) {
    const testkit::DroppedUser user = testkit::UnusedUser();
    const bool root = ::geteuid() == 0;
    MakeList(cList, GetParam().mode);
    if (root) sandbox_.GiveTo(user);
    const RunResult result = RunTool(sandbox_, {}, 0, root ? &user : nullptr);
    EXPECT_EQ(result.out, GetParam().out);
    EXPECT_EQ(result.err, GetParam().err);
    EXPECT_EQ(result.status, 1);
    ASSERT_EQ(::chmod(ListPath().c_str(), 0644), 0);
    EXPECT_EQ(sandbox_.Read("Info.plist"), cList);
}

const RightsCase cRightsCases[] = {
    {"WriteOnly", 0200, "Exception: 0x6e ERROR_FILE_OPEN.\n",
     "Reason: cannot open Info.plist: Permission denied\n"},
    {"ReadOnly", 0444, "Exception: 0x1d ERROR_WRITE.\n",
     "Reason: cannot open Info.plist for writing: Permission denied\n"},
};

INSTANTIATE_TEST_SUITE_P(Cases, EndToEndFileRights, testing::ValuesIn(cRightsCases),
                         [](const testing::TestParamInfo<RightsCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------
// Runs whose failure needs a failing system call: the tool's whole run in a forked child of
// this process, on the test configuration and list, with the nth call of one kind made to
// fail. As every child of the kit, a root run sees a folder of the test program as /run, so
// its lock files are never the machine's.

using yel::ECall;

struct FailingCallCase {
    const char* name;
    ECall call;
    int error;
    std::string out;
    std::string err;
    int status;
    /// The list has a second name, so that an ordinary user's update rewrites it in place.
    bool inPlace;
};

void PrintTo(const FailingCallCase& row, std::ostream* out) { *out << row.name; }

const std::string cWriteFailed = "Exception: 0x1d ERROR_WRITE.\n";

// clang-format off
const FailingCallCase cFailingCallCases[] = {
    {"ConfigLookFails", ECall::LookAt, EIO, "Error: FileConfig: unable to open config file Harlowmere.cfg\n",
     "Reason: Harlowmere.cfg: Input/output error\n", 99, false},
    {"ListLookFails", ECall::LookAt, EIO, "Exception: 0x6e ERROR_FILE_OPEN.\n",
     "Reason: cannot open Info.plist: Input/output error\n", 1, false},
    {"ListReadFails", ECall::Read, EIO, "Exception: 0x1e ERROR_READ.\n",
     "Reason: cannot read Info.plist: Input/output error\n", 1, false},
    {"ListCannotBeOpenedForWriting", ECall::Open, EACCES, cWriteFailed,
     "Reason: cannot open Info.plist for writing: Permission denied\n", 1, false},
    {"NoTemporaryFile", ECall::Open, ENOSPC, cWriteFailed,
     "Reason: cannot create a temporary file beside Info.plist: No space left on device\n", 1, false},
    {"TemporaryFileWriteFails", ECall::Write, ENOSPC, cWriteFailed,
     "Reason: cannot write the new content of Info.plist to its temporary file: No space left on device\n", 1, false},
    {"OwnerCannotBeKept", ECall::ChangeOwner, EIO, cWriteFailed,
     "Reason: cannot give the new copy of Info.plist its owner and group: Input/output error\n", 1, false},
    {"TemporaryFileSyncFails", ECall::FullSync, EIO, cWriteFailed,
     "Reason: cannot sync the new copy of Info.plist to the disk: Input/output error\n", 1, false},
    {"RenameFails", ECall::Rename, EXDEV, cWriteFailed,
     "Reason: cannot rename the new copy over Info.plist: Invalid cross-device link\n", 1, false},
    {"NoRoomInPlace", ECall::Reserve, ENOSPC, cWriteFailed,
     "Reason: no room on the disk for the new content of Info.plist: No space left on device\n", 1, true},
    {"WriteInPlaceFails", ECall::Write, EIO, cWriteFailed,
     "Reason: cannot write the new content into Info.plist: Input/output error\n", 1, true},
    {"TruncateInPlaceFails", ECall::Truncate, EIO, cWriteFailed,
     "Reason: cannot cut Info.plist to its new length: Input/output error\n", 1, true},
};
// clang-format on

class EndToEndFailingCall : public testing::TestWithParam<FailingCallCase> {};

// One kind of call is made at several steps (every open is an Open), so the row's error is
// given to each of its calls in turn, each in a run of its own, until one gives the row's
// message; that run must leave the list as it was.
TEST_P(EndToEndFailingCall, SaysWhyAndLeavesTheListAlone) {
    const FailingCallCase& row = GetParam();
    // Root's update is a rename whatever the file has.
    if (row.inPlace && ::geteuid() == 0) GTEST_SKIP() << "root never rewrites in place";
    Sandbox sandbox;
    Make(sandbox, File("Harlowmere.cfg", cConfig));
    std::string program = "harlowmere", command = "update";
    char* argv[] = {&program[0], &command[0], nullptr};
    // What a child whose run never came to the row's call ends with.
    const int cNotReached = 3;
    // Root's first run makes the lock directory and its lock files, which later runs only
    // open: one undisturbed run first, so that every run below makes the same calls.
    Make(sandbox, File("Info.plist", cList));
    ASSERT_EQ(sandbox.RunForked([&] { return harlowmere::RunTool(2, argv); }).status, 0);

    RunResult run{"", "", 0};
    for (long nth = 1; run.status != cNotReached && !(run.out == row.out && run.err == row.err); ++nth) {
        Make(sandbox, File("Info.plist", cList));
        std::filesystem::remove(sandbox.PathOf("Copy.plist"));
        if (row.inPlace) {
            ASSERT_EQ(::link(sandbox.PathOf("Info.plist").c_str(), sandbox.PathOf("Copy.plist").c_str()), 0);
        }
        run = sandbox.RunForked([&] {
            testkit::FaultySystem seam;
            seam.Fail(testkit::NthCall(row.call, nth), row.error);
            const int status = harlowmere::RunTool(2, argv);
            return seam.Fired() ? status : cNotReached;
        });
    }

    ASSERT_NE(run.status, cNotReached)
        << "no call of the row's kind gives its message; the last run said " << run.out << run.err;
    EXPECT_EQ(run.status, row.status);
    EXPECT_EQ(sandbox.Read("Info.plist"), cList);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEndFailingCall, testing::ValuesIn(cFailingCallCases),
                         [](const testing::TestParamInfo<FailingCallCase>& info) { return info.param.name; });

TEST(EndToEndBanner, NamesTheBuildPlatform) {
    ASSERT_NE(cBannerText, "") << "no banner is written down for this platform";
    Sandbox sandbox;
    const RunResult result = RunTool(sandbox, {"-h"});
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), cBannerText);
}

}  // namespace
