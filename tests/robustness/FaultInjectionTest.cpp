// A full disk in whole runs of the programs: the update command and the configuration
// writer, each once by rename and once rewritten in place (a hard-linked file, updated
// without privilege), meet a file-size limit of the old size. Each must report the
// documented failure, leave the file byte-identical and the configuration untouched, and
// leave no temporary file; a stale one of a killed run planted beforehand is removed or
// kept, nothing else. Every other failing step of a replacement is the failure table's
// (tests/support/FaultTable.h), driven in-process through the file layer's seam.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/DriverList.h"
#include "tests/support/ExtendedAttributes.h"
#include "tests/support/FaultTable.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ReachableCopy.h"
#include "tests/support/Sandbox.h"
#include "yel/file/TemporaryFile.h"

namespace robustness {
namespace {

const std::string cConfig = testkit::ReaderConfig("Info.plist", "Harlowmere Test & Co Reader");

// A configuration large enough to be written in several slices.
std::string LargeConfig() {
    std::string text = cConfig;
    for (int reader = 0; text.size() < (std::size_t(5) << 20) / 2; ++reader) {
        text += "Reader" + std::to_string(reader) + "=Maker " + std::to_string(reader) + " & Sons\n";
    }
    return text;
}

using testkit::cInPlace;
using testkit::cUpdateByRename;
using testkit::cUpdateInPlace;
using testkit::cWriterByRename;
using testkit::cWriterInPlace;
using testkit::EScenarioKind;

/// One program that replaces one file: how to run it and what it must report on failure.
struct Scenario {
    const char* label;
    EScenarioKind kind;
    std::string program;
    std::vector<std::string> arguments;
    std::string configName;
    std::string configText;
    std::string targetName;
    std::string targetText;
    /// What the program reports when the write fails.
    std::string failureOutput;
    int failureStatus;
};

const char cUpdateFailure[] = "Exception: 0x1d ERROR_WRITE.\n";
const char cWriterFailure[] = "Error: FileConfig: error writing config file probe.cfg\n";

// Large enough to be written in several slices.
const std::string cList = testkit::GenerateDriverList(40000);

Scenario UpdateScenario(const char* label, EScenarioKind kind) {
    return {label,        kind,  HARLOWMERE_BINARY, {"update"}, "Harlowmere.cfg", cConfig,
            "Info.plist", cList, cUpdateFailure,    1};
}
Scenario WriterScenario(const char* label, EScenarioKind kind, const std::string& config) {
    return {label,          kind,   CONFIG_WRITER_PROBE, {"probe.cfg"},
            "probe.cfg",    config, "probe.cfg",         config,
            cWriterFailure, 99};
}

const Scenario cScenarios[] = {
    UpdateScenario("update", cUpdateByRename),
    UpdateScenario("update in place", cUpdateInPlace),
    WriterScenario("configuration writer", cWriterByRename, cConfig),
    WriterScenario("configuration writer in place", cWriterInPlace, LargeConfig()),
};

const char cAttribute[] = "user.harlowmere-test";
const char cHardLink[] = "second-name";

// A process id above any the system gives, so that its process is certainly gone.
const pid_t cGonePid = 999999999;

/// Whether a file holds exactly `expected`; told by sizes and the first differing byte, since
/// a listing of two large contents would swamp the report.
::testing::AssertionResult Holds(const std::string& actual, const std::string& expected) {
    if (actual == expected) {
        return ::testing::AssertionSuccess();
    }
    const auto difference =
        std::mismatch(actual.begin(),
                      actual.begin() + static_cast<std::ptrdiff_t>(std::min(actual.size(), expected.size())),
                      expected.begin());
    return ::testing::AssertionFailure()
           << "the file holds " << actual.size() << " bytes instead of " << expected.size()
           << ", differing from byte " << (difference.first - actual.begin());
}

/// Runs as an ordinary user when the tests run as root; null when they do not.
const testkit::DroppedUser* OrdinaryUser() {
    static const testkit::DroppedUser user = testkit::UnusedUser();
    return geteuid() == 0 ? &user : nullptr;
}

/// Writes the scenario's files, with an extended attribute on the target where the file
/// system takes one, a stale temporary file, and for a rewrite in place a second name of
/// the target, all of them the ordinary user's when the run is to be one.
void Prepare(const testkit::Sandbox& sandbox, const Scenario& scenario) {
    sandbox.Write(scenario.configName, scenario.configText);
    sandbox.Write(scenario.targetName, scenario.targetText);
    sandbox.Write(yel::TemporaryFileName(cGonePid, scenario.targetName), "left by a killed run");
    testkit::SetAttribute(sandbox.PathOf(scenario.targetName), cAttribute, "kept");
    if ((scenario.kind & cInPlace) != 0) {
        if (link(sandbox.PathOf(scenario.targetName).c_str(), sandbox.PathOf(cHardLink).c_str()) != 0) {
            throw std::runtime_error("cannot link " + sandbox.PathOf(scenario.targetName));
        }
        if (OrdinaryUser() != nullptr) {
            sandbox.GiveTo(*OrdinaryUser());
        }
    }
}

/// The names in the sandbox but that of the stale file, which a run may remove or keep.
std::vector<std::string> NamesButTheStaleFile(const testkit::Sandbox& sandbox) {
    const std::string stale = ".hm-" + std::to_string(cGonePid) + "-";
    std::vector<std::string> names = sandbox.Names();
    names.erase(std::remove_if(
                    names.begin(), names.end(),
                    [&stale](const std::string& name) { return name.compare(0, stale.size(), stale) == 0; }),
                names.end());
    return names;
}

testkit::RunOptions AsScenarioUser(const Scenario& scenario) {
    testkit::RunOptions options;
    if ((scenario.kind & cInPlace) != 0) {
        options.user = OrdinaryUser();
    }
    return options;
}

/// The scenario's program; a copy that its user can reach when that user is not root's.
std::string ProgramOf(const Scenario& scenario) {
    return AsScenarioUser(scenario).user != nullptr ? testkit::ReachableCopy(scenario.program)
                                                    : scenario.program;
}

}  // namespace

// A full disk: the new content does not fit under a file-size limit of the old size, with
// SIGXFSZ left at its default action (the programs take the limit as a failed write).
TEST(DiskFull, WriteBeyondTheSpaceLeftLeavesTheFileAsItWas) {
    for (const Scenario& scenario : cScenarios) {
        const testkit::Sandbox sandbox;
        Prepare(sandbox, scenario);
        const std::vector<std::string> names = NamesButTheStaleFile(sandbox);
        testkit::RunOptions options = AsScenarioUser(scenario);
        options.fileSizeLimit = scenario.targetText.size();
        const testkit::RunResult run = sandbox.Run(ProgramOf(scenario), scenario.arguments, options);
        EXPECT_EQ(run.out, scenario.failureOutput) << scenario.label;
        EXPECT_EQ(run.status, scenario.failureStatus) << scenario.label;
        EXPECT_TRUE(Holds(sandbox.Read(scenario.targetName), scenario.targetText)) << scenario.label;
        EXPECT_EQ(NamesButTheStaleFile(sandbox), names) << scenario.label << ": a temporary file is left";
    }
}

}  // namespace robustness
