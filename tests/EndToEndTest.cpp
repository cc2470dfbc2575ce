// Runs the built tool as a user would: in a fresh temporary directory, with its arguments,
// and compares standard output, standard error, the exit status and the files afterwards.
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "app/Banner.h"
#include "tests/support/Files.h"
#include "tests/support/Sandbox.h"

namespace {

// ---------------------------------------------------------------------------------------
// Fixture data: a small driver list, the same list after one update, and configurations.

const std::string kList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\">\n"
    "<dict>\n"
    "\t<key>ifdVendorID</key>\n"
    "\t<array>\n"
    "\t\t<string>0x072F</string>\n"
    "\t\t<string>0x08E6</string>\n"
    "\t</array>\n"
    "\n"
    "\t<key>ifdProductID</key>\n"
    "\t<array>\n"
    "\t\t<string>0x90CC</string>\n"
    "\t\t<string>0x3437</string>\n"
    "\t</array>\n"
    "\n"
    "\t<key>ifdFriendlyName</key>\n"
    "\t<array>\n"
    "\t\t<string>ACME One</string>\n"
    "\t\t<string>Foo &amp; Bar</string>\n"
    "\t</array>\n"
    "</dict>\n"
    "</plist>\n";

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

const std::string kVendor = "\t\t<string>0x1234</string>\n";
const std::string kProduct = "\t\t<string>0x5678</string>\n";
const std::string kName = "\t\t<string>New &amp; Reader</string>\n";

/// The list with the configured entry put `times` times in front of each array.
std::string ListWith(int vendorTimes, int productTimes, int nameTimes) {
    std::string vendor, product, name;
    for (int i = 0; i < vendorTimes; ++i) vendor += kVendor;
    for (int i = 0; i < productTimes; ++i) product += kProduct;
    for (int i = 0; i < nameTimes; ++i) name += kName;
    std::string text = Replaced(kList, "\t\t<string>0x072F", vendor + "\t\t<string>0x072F");
    text = Replaced(text, "\t\t<string>0x90CC", product + "\t\t<string>0x90CC");
    return Replaced(text, "\t\t<string>ACME One", name + "\t\t<string>ACME One");
}

const std::string kUpdated = ListWith(1, 1, 1);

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

const std::string kTree = "ifdVendorID:ifdProductID:ifdFriendlyName";
const std::string kConfig = Config("Info.plist", kTree);

const std::string kUsage =
    "Usage: Harlowmere <options> <command> <command parameters>\n\nCommands\n--------\n Update CCID config\n"
    "    update\n\n  General options:\n  ----------------\n    -v  - verbose mode.\n\n  Command parameters:\n"
    "  --------------\n    -config=...         - configuration file name.\n"
    "    Default configuration file Harlowmere.cfg.\n";
const std::string kHint = "Use parameter help (-h) to see help on usage.\n";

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
const Lines kInsertTrace = {
    "Searching to insert \"0x1234\"", "Searching to insert \"0x5678\"", "Searching to insert \"New & Reader\""};

Lines operator+(Lines head, const Lines& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// ---------------------------------------------------------------------------------------
// The sandbox: a fresh directory with the entries a case sets up, and the tool run in it.

struct Entry {
    enum EKind { kFile, kDirectory, kLink, kFifo, kSparseFile } kind;
    std::string path;
    std::string content;  // the bytes of a file, the target of a link
};
// clang-format on
Entry File(const std::string& path, const std::string& content) { return {Entry::kFile, path, content}; }
Entry Directory(const std::string& path) { return {Entry::kDirectory, path, ""}; }
Entry Link(const std::string& path, const std::string& target) { return {Entry::kLink, path, target}; }
Entry Fifo(const std::string& path) { return {Entry::kFifo, path, ""}; }
/// A file of 4 TiB that takes no disk space: no allocator will hand out a block its size.
Entry HugeSparseFile(const std::string& path) { return {Entry::kSparseFile, path, ""}; }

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
    case Entry::kFile:
        testkit::WriteFile(path, entry.content);
        break;
    case Entry::kDirectory:
        MakeDirectory(path);
        break;
    case Entry::kLink:
        std::filesystem::create_symlink(entry.content, path);
        break;
    case Entry::kFifo:
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
        break;
    case Entry::kSparseFile:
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
    RunResult result = sandbox.Run(HARLOWMERE_BINARY, arguments, options);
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

const std::string kBannerText = harlowmere::cBanner;
const std::string kLoad = "Loading config from path \"Harlowmere.cfg\"...";
const std::string kCheckInfo = "Checking config location path \"Info.plist\"...";
const std::string kLocations = "Locations to check: Info.plist";

// Lists and configurations for the rows on how a value is written and where it may go.
std::string NameConfig(const std::string& tree, const std::string& friendlyName) {
    return Replaced(Config("Info.plist", tree), "New & Reader", friendlyName);
}
/// The list after an update whose friendly name went in as `entry`.
std::string UpdatedWith(const std::string& entry) { return Replaced(kUpdated, "New &amp; Reader", entry); }
const std::string kRawAmpersandList = Replaced(kList, "Foo &amp; Bar", "Foo & Bar");
const std::string kVendorArray =
    "\t<array>\n\t\t<string>0x072F</string>\n\t\t<string>0x08E6</string>\n\t</array>\n";
const std::string kVendorEmptyElement = Replaced(kList, kVendorArray, "\t<array/>\n");
const std::string kVendorString = Replaced(kList, kVendorArray, "\t<string>0x072F</string>\n");
const std::string kOnlyEmptyElements =
    "<plist version=\"1.0\">\n<dict>\n"
    "\t<key>ifdVendorID</key>\n\t<array/>\n\t<key>ifdProductID</key>\n\t<array/>\n"
    "\t<key>ifdFriendlyName</key>\n\t<array/>\n"
    "\t<key>CFBundleSupportedPlatforms</key>\n\t<array>\n\t\t<string>MacOSX</string>\n\t</array>\n"
    "</dict>\n</plist>\n";
const std::string kVendorKey = "\t<key>ifdVendorID</key>";
const std::string kOwnKeyComment = "\t<!-- ifdVendorID: the USB vendor of each reader -->\n";
const std::string kOtherKeyComment = "\t<!-- ifdProductID follows the vendors -->\n";
const std::string kThirdProduct = "\t\t<string>0x3437</string>\n";
const std::string kUnequalList =
    Replaced(kList, kThirdProduct, kThirdProduct + "\t\t<string>0x3438</string>\n");
const std::string kValueRefused = "Error: Value of ifdFriendlyName is not valid XML text\n";

// clang-format off
const RunCase kRunCases[] = {
    // The command line.
    {"ShortHelp", {"-h"}, {}, kBannerText + kUsage, "", 0, {}, 0},
    {"LongHelp", {"-help", "-x"}, {}, kBannerText + kUsage, "", 0, {}, 0},
    {"DoubleDashHelp", {"--help"}, {}, kBannerText + kUsage, "", 0, {}, 0},
    {"HelpWordAfterCommandIsUnknownOption", {"update", "-h"}, {File("Harlowmere.cfg", kConfig), File("Info.plist", kList)},
     "", kBannerText + "Error: Unknown option \"h\"\n" + kHint, 1, {{"Info.plist", kList}}, 0},
    {"UnknownOption", {"update", "-q"}, {}, "", kBannerText + "Error: Unknown option \"q\"\n" + kHint, 1, {}, 0},
    {"UnknownParameter", {"update", "verbose"}, {File("Harlowmere.cfg", kConfig), File("Info.plist", kList)}, "",
     kBannerText + "Error: Unknown parameter \"verbose\"\n" + kHint, 1, {{"Info.plist", kList}}, 0},
    {"VerboseInCommandSlotRejectsUpdateAfterIt", {"-v", "update"}, {}, "",
     kBannerText + "Error: Unknown parameter \"update\"\n" + kHint, 1, {}, 0},
    {"VerboseInCommandSlotUpdatesQuietly", {"-v"}, {File("Harlowmere.cfg", kConfig), File("Info.plist", kList)}, "",
     "", 0, {{"Info.plist", kUpdated}}, 0},
    {"NoArgumentsUpdatesQuietly", {}, {File("Harlowmere.cfg", kConfig), File("Info.plist", kList)}, "", "", 0,
     {{"Info.plist", kUpdated}}, 0},
    {"AnyWordInCommandSlotUpdates", {"help"}, {File("Harlowmere.cfg", kConfig), File("Info.plist", kList)}, "", "",
     0, {{"Info.plist", kUpdated}}, 0},
    {"ConfigInCommandSlotIsIgnored", {"-config=other.cfg"}, {File("other.cfg", kConfig), File("Info.plist", kList)},
     "Error: FileConfig: unable to open config file Harlowmere.cfg\n", "", 99, {{"Info.plist", kList}}, 0},
    {"LaterConfigWins", {"update", "-config=missing.cfg", "-config=sub/my.cfg", "-v"},
     {File("sub/my.cfg", Config("Info.plist", "ifdVendorID")), File("Info.plist", kList)},
     Trace(Lines{"Loading config from path \"sub/my.cfg\"...", kLocations, kCheckInfo, Loaded(kList),
            "Searching to insert \"0x1234\"", Written(ListWith(1, 0, 0))}),
     "", 0, {{"Info.plist", ListWith(1, 0, 0)}}, 0},
    {"EmptyConfigPath", {"update", "-config="}, {File("Harlowmere.cfg", kConfig)},
     "Error: FileConfig: unable to open config file \n", "", 99, {}, 0},
    {"MissingConfig", {"update"}, {File("Info.plist", kList)},
     "Error: FileConfig: unable to open config file Harlowmere.cfg\n", "", 99, {{"Info.plist", kList}}, 0},
    {"WrongConfigLine", {"update"}, {File("Harlowmere.cfg", "FileName=Info.plist\njunk\n"), File("Info.plist", kList)},
     "Error: FileConfig: wrong data in config file Harlowmere.cfg in line 2\n", "", 99, {{"Info.plist", kList}}, 0},
    {"RestoreIsNotImplemented", {"restore"}, {File("Harlowmere.cfg", kConfig), File("Info.plist", kList)},
     "Error: Restore not implemented\n", "", 99, {{"Info.plist", kList}}, 0},
    {"RestoreReadsConfigFirst", {"restore"}, {}, "Error: FileConfig: unable to open config file Harlowmere.cfg\n",
     "", 99, {}, 0},

    // Choosing the file among the candidates.
    {"DirectoryCandidateSkipped", {"update", "-v"},
     {File("Harlowmere.cfg", Config("drivers:Info.plist", kTree)), Directory("drivers"), File("Info.plist", kList)},
     Trace(Lines{kLoad, "Locations to check: drivers:Info.plist", "Checking config location path \"drivers\"...",
            kCheckInfo, Loaded(kList)} + kInsertTrace + Lines{Written(kUpdated)}),
     "", 0, {{"Info.plist", kUpdated}}, 0},
    {"LinkCandidateFollowed", {"update"},
     {File("Harlowmere.cfg", Config("Info.plist", kTree)), File("bundle/Info.plist", kList),
      Link("Info.plist", "bundle/Info.plist")},
     "", "", 0, {{"bundle/Info.plist", kUpdated}}, 0},
    {"DanglingLinkSkipped", {"update", "-v"},
     {File("Harlowmere.cfg", Config("gone.plist:Info.plist", kTree)), Link("gone.plist", "nowhere"),
      File("Info.plist", kList)},
     Trace(Lines{kLoad, "Locations to check: gone.plist:Info.plist", "Checking config location path \"gone.plist\"...",
            kCheckInfo, Loaded(kList)} + kInsertTrace + Lines{Written(kUpdated)}),
     "", 0, {{"Info.plist", kUpdated}}, 0},
    {"SpacesAroundCandidatesKept", {"update", "-v"},
     {File("Harlowmere.cfg", Config("Info.plist : Info.plist", kTree)), File(" Info.plist", kList),
      File("Info.plist", kList)},
     Trace(Lines{kLoad, "Locations to check: Info.plist : Info.plist",
            "Checking config location path \"Info.plist \"...", "Checking config location path \" Info.plist\"...",
            Loaded(kList)} + kInsertTrace + Lines{Written(kUpdated)}),
     "", 0, {{" Info.plist", kUpdated}, {"Info.plist", kList}}, 0},
    {"EmptyCandidatesLogged", {"update", "-v"}, {File("Harlowmere.cfg", Config(":", kTree))},
     Trace(Lines{kLoad, "Locations to check: :", "Checking config location path \"\"...",
            "Checking config location path \"\"...", "Error: Location not found"}),
     "", 99, {}, 0},
    {"MissingFileNameIsOneEmptyCandidate", {"update", "-v"}, {File("Harlowmere.cfg", "Tree=" + kTree + "\n")},
     Trace(Lines{kLoad, "Locations to check: ", "Checking config location path \"\"...", "Error: Location not found"}),
     "", 99, {}, 0},
    {"NamedPipeRefusedWithoutHanging", {"update"}, {File("Harlowmere.cfg", Config("pipe", kTree)), Fifo("pipe")},
     "Error: Not a regular file: pipe\n", "", 99, {}, 0},

    // The update itself.
    {"UpdateTraceInOrder", {"update", "-v"}, {File("Harlowmere.cfg", kConfig), File("Info.plist", kList)},
     Trace(Lines{kLoad, kLocations, kCheckInfo, Loaded(kList)} + kInsertTrace +
           Lines{Written(kUpdated)}),
     "", 0, {{"Info.plist", kUpdated}}, 0},
    {"AlreadyUpdatedNotRewritten", {"update", "-v"}, {File("Harlowmere.cfg", kConfig), File("Info.plist", kUpdated)},
     Trace(Lines{kLoad, kLocations, kCheckInfo, Loaded(kUpdated),
            FoundAt("ifdVendorID", kUpdated, "<string>0x1234</string>"),
            FoundAt("ifdProductID", kUpdated, "<string>0x5678</string>"),
            FoundAt("ifdFriendlyName", kUpdated, "<string>New &amp; Reader</string>"), "Already updated"}),
     "", 0, {{"Info.plist", kUpdated}}, 0},
    {"NamesOutOfFileOrderInsertAgain", {"update", "-v"},
     {File("Harlowmere.cfg", Config("Info.plist", "ifdProductID:ifdVendorID:ifdFriendlyName")),
      File("Info.plist", kUpdated)},
     Trace(Lines{kLoad, kLocations, kCheckInfo, Loaded(kUpdated),
            FoundAt("ifdProductID", kUpdated, "<string>0x5678</string>"),
            FoundAt("ifdFriendlyName", kUpdated, "<string>New &amp; Reader</string>"),
            "Searching to insert \"0x5678\"", "Searching to insert \"0x1234\"",
            "Searching to insert \"New & Reader\"", Written(ListWith(2, 2, 2))}),
     "", 0, {{"Info.plist", ListWith(2, 2, 2)}}, 0},
    {"PartialPresenceInsertsEverything", {"update"}, {File("Harlowmere.cfg", kConfig), File("Info.plist", ListWith(1, 0, 0))},
     "", "Warning: the arrays of Tree hold 3, 2 and 2 entries\n", 0, {{"Info.plist", ListWith(2, 1, 1)}}, 0},
    {"MissingArrayName", {"update", "-v"},
     {File("Harlowmere.cfg", Config("Info.plist", "ifdVendorID:ifdSerialNumber")), File("Info.plist", kList)},
     Trace(Lines{kLoad, kLocations, kCheckInfo, Loaded(kList), "Searching to insert \"0x1234\"",
            "Searching to insert \"\"", "Error: Tree[x] not found"}),
     "", 99, {{"Info.plist", kList}}, 0},
    {"NoStringAfterName", {"update"},
     {File("Harlowmere.cfg", Config("Info.plist", "Tail")), File("Info.plist", kList + "<key>Tail</key>\n")},
     "Error: <string>[x] not found\n", "", 99, {{"Info.plist", kList + "<key>Tail</key>\n"}}, 0},
    {"ArrayWithoutEntryRefused", {"update"},
     {File("Harlowmere.cfg", Config("Info.plist", "Empty:ifdVendorID")),
      File("Info.plist", "<key>Empty</key>\n<array>\n</array>\n" + kList)},
     "Error: <string>[x] not found\n", "", 99, {{"Info.plist", "<key>Empty</key>\n<array>\n</array>\n" + kList}}, 0},
    {"NoArrayEndAfterName", {"update"},
     {File("Harlowmere.cfg", Config("Info.plist", "Tail")),
      File("Info.plist", kList + "<key>Tail</key>\n<string>x</string>\n")},
     "Error: </array>[x] not found\n", "", 99, {{"Info.plist", kList + "<key>Tail</key>\n<string>x</string>\n"}}, 0},
    {"EmptyFileHasNoArrays", {"update"}, {File("Harlowmere.cfg", kConfig), File("Info.plist", "")},
     "Error: Tree[x] not found\n", "", 99, {{"Info.plist", ""}}, 0},
    {"MissingTreeRefused", {"update"}, {File("Harlowmere.cfg", "FileName=Info.plist\n"), File("Info.plist", kList)},
     "Error: Tree holds an empty array name\n", "", 99, {{"Info.plist", kList}}, 0},
    {"DoubledColonInTreeRefused", {"update"},
     {File("Harlowmere.cfg", Config("Info.plist", "ifdVendorID::ifdFriendlyName")), File("Info.plist", kList)},
     "Error: Tree holds an empty array name\n", "", 99, {{"Info.plist", kList}}, 0},
    {"TrailingColonInTreeRefused", {"update"},
     {File("Harlowmere.cfg", Config("Info.plist", kTree + ":")), File("Info.plist", kList)},
     "Error: Tree holds an empty array name\n", "", 99, {{"Info.plist", kList}}, 0},
    {"FileTooLargeForMemory", {"update"}, {File("Harlowmere.cfg", kConfig), HugeSparseFile("Info.plist")},
     "Exception: 0x8009000e ERROR_MEM.\n", "", 1, {}, 0},
    {"FailedWriteLeavesFileByteIdentical", {"update"}, {File("Harlowmere.cfg", kConfig), File("Info.plist", kList)},
     "Exception: 0x1d ERROR_WRITE.\n", "", 1, {{"Info.plist", kList}}, kList.size() + 10},

    // How a value is written into the list, and which values it cannot carry.
    {"ReferenceInValueFindsEntryWrittenEscaped", {"update", "-v"},
     {File("Harlowmere.cfg", NameConfig("ifdFriendlyName", "Foo &amp; Bar")), File("Info.plist", kList)},
     Trace(Lines{kLoad, kLocations, kCheckInfo, Loaded(kList),
            FoundAt("ifdFriendlyName", kList, "<string>Foo &amp; Bar</string>"), "Already updated"}),
     "", 0, {{"Info.plist", kList}}, 0},
    {"BareAmpersandFindsEntryWrittenEscaped", {"update", "-v"},
     {File("Harlowmere.cfg", NameConfig("ifdFriendlyName", "Foo & Bar")), File("Info.plist", kList)},
     Trace(Lines{kLoad, kLocations, kCheckInfo, Loaded(kList),
            FoundAt("ifdFriendlyName", kList, "<string>Foo &amp; Bar</string>"), "Already updated"}),
     "", 0, {{"Info.plist", kList}}, 0},
    {"BareAmpersandFindsEntryWrittenRawByEarlierRuns", {"update", "-v"},
     {File("Harlowmere.cfg", NameConfig("ifdFriendlyName", "Foo & Bar")), File("Info.plist", kRawAmpersandList)},
     Trace(Lines{kLoad, kLocations, kCheckInfo, Loaded(kRawAmpersandList),
            FoundAt("ifdFriendlyName", kRawAmpersandList, "<string>Foo & Bar</string>"), "Already updated"}),
     "", 0, {{"Info.plist", kRawAmpersandList}}, 0},
    {"ReferenceInValueInsertedAsWritten", {"update"},
     {File("Harlowmere.cfg", NameConfig(kTree, "Sample &amp; Sons")), File("Info.plist", kList)},
     "", "", 0, {{"Info.plist", UpdatedWith("Sample &amp; Sons")}}, 0},
    {"BareAmpersandInsertsTheSameBytes", {"update"},
     {File("Harlowmere.cfg", NameConfig(kTree, "Sample & Sons")), File("Info.plist", kList)},
     "", "", 0, {{"Info.plist", UpdatedWith("Sample &amp; Sons")}}, 0},
    {"CdataEndEscaped", {"update"}, {File("Harlowmere.cfg", NameConfig(kTree, "Reader ]]> Two")), File("Info.plist", kList)},
     "", "", 0, {{"Info.plist", UpdatedWith("Reader ]]&gt; Two")}}, 0},
    {"NulAndUppercaseHexReferencesEscaped", {"update"},
     {File("Harlowmere.cfg", NameConfig(kTree, "A&##0;B&##X41;")), File("Info.plist", kList)},
     "", "", 0, {{"Info.plist", UpdatedWith("A&amp;#0;B&amp;#X41;")}}, 0},
    {"ControlCharacterRefusedBeforeAnyInsertion", {"update", "-v"},
     {File("Harlowmere.cfg", NameConfig(kTree, "Bad \001 Reader")), File("Info.plist", kList)},
     Trace(Lines{kLoad, kLocations, kCheckInfo, Loaded(kList)}) + kValueRefused, "", 99, {{"Info.plist", kList}}, 0},
    {"EscapeCharacterRefused", {"update"}, {File("Harlowmere.cfg", NameConfig(kTree, "\033[1mBold")), File("Info.plist", kList)},
     kValueRefused, "", 99, {{"Info.plist", kList}}, 0},
    {"InvalidUtf8Refused", {"update"}, {File("Harlowmere.cfg", NameConfig(kTree, "\377\376Reader")), File("Info.plist", kList)},
     kValueRefused, "", 99, {{"Info.plist", kList}}, 0},
    {"NonCharacterFFFFRefused", {"update"}, {File("Harlowmere.cfg", NameConfig(kTree, "Reader \xef\xbf\xbf")), File("Info.plist", kList)},
     kValueRefused, "", 99, {{"Info.plist", kList}}, 0},
    {"ValueRefusedBeforeAMissingName", {"update"},
     {File("Harlowmere.cfg", NameConfig("ifdVendorID:ifdSerialNumber:ifdFriendlyName", "Bad \001")), File("Info.plist", kList)},
     kValueRefused, "", 99, {{"Info.plist", kList}}, 0},
    {"EmptyNameRefusedBeforeValue", {"update"},
     {File("Harlowmere.cfg", NameConfig("ifdVendorID::ifdFriendlyName", "Bad \001")), File("Info.plist", kList)},
     "Error: Tree holds an empty array name\n", "", 99, {{"Info.plist", kList}}, 0},
    {"AlreadyPresentValueIsNotJudged", {"update"},
     {File("Harlowmere.cfg", NameConfig("ifdFriendlyName", "Bad \001")), File("Info.plist", UpdatedWith("Bad \001"))},
     "", "", 0, {{"Info.plist", UpdatedWith("Bad \001")}}, 0},

    // Only the array that belongs to a name takes its value.
    {"EmptyArrayElementRefused", {"update"}, {File("Harlowmere.cfg", kConfig), File("Info.plist", kVendorEmptyElement)},
     "Error: <string>[x] not found\n", "", 99, {{"Info.plist", kVendorEmptyElement}}, 0},
    {"EmptyArrayElementForEveryNameRefused", {"update"},
     {File("Harlowmere.cfg", kConfig), File("Info.plist", kOnlyEmptyElements)},
     "Error: <string>[x] not found\n", "", 99, {{"Info.plist", kOnlyEmptyElements}}, 0},
    {"StringValuedKeyRefused", {"update"}, {File("Harlowmere.cfg", kConfig), File("Info.plist", kVendorString)},
     "Error: <string>[x] not found\n", "", 99, {{"Info.plist", kVendorString}}, 0},
    {"NameInCommentBeforeItsOwnKeyFindsItsArray", {"update"},
     {File("Harlowmere.cfg", kConfig), File("Info.plist", Replaced(kList, kVendorKey, kOwnKeyComment + kVendorKey))},
     "", "", 0, {{"Info.plist", Replaced(kUpdated, kVendorKey, kOwnKeyComment + kVendorKey)}}, 0},
    {"NameInCommentBeforeAnotherKeysArrayRefused", {"update"},
     {File("Harlowmere.cfg", kConfig), File("Info.plist", Replaced(kList, kVendorKey, kOtherKeyComment + kVendorKey))},
     "Error: <string>[x] not found\n", "", 99, {{"Info.plist", Replaced(kList, kVendorKey, kOtherKeyComment + kVendorKey)}}, 0},
    {"UnequalArraysWarnedAndUpdated", {"update"}, {File("Harlowmere.cfg", kConfig), File("Info.plist", kUnequalList)},
     "", "Warning: the arrays of Tree hold 2, 3 and 2 entries\n", 0,
     {{"Info.plist", Replaced(kUpdated, kThirdProduct, kThirdProduct + "\t\t<string>0x3438</string>\n")}}, 0},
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

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, testing::ValuesIn(kRunCases),
                         [](const testing::TestParamInfo<RunCase>& info) { return info.param.name; });

// Root is trusted with more than a user is; the same table must hold for an ordinary user.
class EndToEndUnprivileged : public testing::TestWithParam<RunCase> {};

TEST_P(EndToEndUnprivileged, Run) {
    if (::geteuid() != 0) GTEST_SKIP() << "the table above already ran without privilege";
    CheckRun(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEndUnprivileged, testing::ValuesIn(kRunCases),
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
        Make(sandbox_, File("Harlowmere.cfg", kConfig));
        Make(sandbox_, File("Info.plist", content));
        ASSERT_EQ(::chmod(ListPath().c_str(), mode), 0);
    }
    std::string ListPath() const { return sandbox_.PathOf("Info.plist"); }

    Sandbox sandbox_;
};

TEST_F(EndToEndFile, AlreadyUpdatedKeepsModificationTime) {
    MakeList(kUpdated);
    const struct timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimes(ListPath().c_str(), past), 0);

    EXPECT_EQ(RunTool(sandbox_, {}).status, 0);
    EXPECT_EQ(StatusOf(ListPath()).st_mtime, 1000000000);
    EXPECT_EQ(sandbox_.Read("Info.plist"), kUpdated);
}

TEST_F(EndToEndFile, SecondRunReportsAlreadyUpdated) {
    MakeList(kList);
    ASSERT_EQ(RunTool(sandbox_, {}).status, 0);

    const RunResult second = RunTool(sandbox_, {"update", "-v"});
    EXPECT_EQ(second.status, 0);
    EXPECT_NE(second.out.find("\nAlready updated\n"), std::string::npos) << second.out;
    EXPECT_EQ(sandbox_.Read("Info.plist"), kUpdated);
}

TEST_F(EndToEndFile, UpdateKeepsSymlinkAndReplacesItsTarget) {
    Make(sandbox_, File("Harlowmere.cfg", kConfig));
    Make(sandbox_, File("bundle/Info.plist", kList));
    Make(sandbox_, Link("Info.plist", "bundle/Info.plist"));

    EXPECT_EQ(RunTool(sandbox_, {}).status, 0);
    EXPECT_TRUE(S_ISLNK(StatusOf(ListPath(), false).st_mode));
    EXPECT_EQ(std::filesystem::read_symlink(ListPath()), "bundle/Info.plist");
    EXPECT_EQ(sandbox_.Read("bundle/Info.plist"), kUpdated);
}

TEST_F(EndToEndFile, UpdateKeepsPermissionBits) {
    MakeList(kList, 0640);

    EXPECT_EQ(RunTool(sandbox_, {}).status, 0);
    EXPECT_EQ(StatusOf(ListPath()).st_mode & 07777, 0640u);
    EXPECT_EQ(sandbox_.Read("Info.plist"), kUpdated);
}

TEST_F(EndToEndFile, FailedWriteLeavesNoTemporaryFileBehind) {
    MakeList(kList);

    EXPECT_EQ(RunTool(sandbox_, {}, kList.size() + 10).status, 1);
    EXPECT_EQ(sandbox_.Names(), (std::vector<std::string>{"Harlowmere.cfg", "Info.plist"}));
}

// Permission bits stop no one running as root, so these need an ordinary user.
TEST_F(EndToEndFile, FileWithoutRightsIsRefusedAndLeftAlone) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may read and write every file";
    const struct {
        mode_t mode;
        const char* out;
    } cases[] = {{0200, "Exception: 0x6e ERROR_FILE_OPEN.\n"}, {0444, "Exception: 0x1d ERROR_WRITE.\n"}};
    for (const auto& row : cases) {
        MakeList(kList, row.mode);
        const RunResult result = RunTool(sandbox_, {});
        EXPECT_EQ(result.out, row.out);
        EXPECT_EQ(result.status, 1);
        ASSERT_EQ(::chmod(ListPath().c_str(), 0644), 0);
        EXPECT_EQ(sandbox_.Read("Info.plist"), kList);
    }
}

TEST(EndToEndBanner, NamesTheBuildPlatform) {
    Sandbox sandbox;
    struct utsname system;
    ASSERT_EQ(::uname(&system), 0);
    const std::string os = std::string(system.sysname) == "Darwin" ? "macOS" : system.sysname;
    std::string cpu = system.machine;
    if (cpu == "aarch64") cpu = "arm64";

    const RunResult result = RunTool(sandbox, {"-h"});
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1),
              "Harlowmere version " HARLOWMERE_VERSION " for " + os + " " + cpu + ".\n");
}

}  // namespace
