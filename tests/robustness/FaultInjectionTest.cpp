// Every step of a whole-file replacement made to fail in turn, through the preloaded fault
// shim, in the update command and in the configuration writer, each once by rename and once
// rewritten in place (a hard-linked file, updated without privilege). What every injected
// fault must leave:
// - a fault the run recovers from (an interrupted or short write, a refused early writeback,
//   a file system that cannot lock, reserve space or list attributes, an attribute that grew
//   while it was read, no random source, a stale file that cannot be removed, and without
//   privilege a right refused to the temporary file, which turns the replacement into a
//   rewrite in place): status 0 and exactly the new bytes;
// - any other fault: the documented message and status, the file byte-identical and the
//   configuration untouched; or, for a step after the commit (the sync of the directory),
//   status 0 and exactly the new bytes. This holds for the rewrite in place too, once its
//   write began: a failed write, truncation or sync is followed by writing the old bytes
//   back, so only a crash, or a second failure during that restore, can leave a mixture.
// No run leaves a temporary file; a stale one of a killed run planted beforehand is removed
// or kept, nothing else. And a file-size limit must act like a full disk.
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
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/ReachableCopy.h"
#include "tests/support/Sandbox.h"
#include "yel/TemporaryFile.h"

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

using testkit::cByRename;
using testkit::cEvery;
using testkit::cInPlace;
using testkit::cUpdateByRename;
using testkit::cUpdateInPlace;
using testkit::cWriterByRename;
using testkit::cWriterInPlace;
using testkit::ERecovery;
using testkit::EScenarioKind;
using testkit::Fault;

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
    std::string (*failureOutput)(const Fault& fault);
    int failureStatus;
};

std::string UpdateFailure(const Fault&) { return "Exception: 0x1d ERROR_WRITE.\n"; }

std::string WriterFailure(const Fault& fault) {
    return std::string("Error: FileConfig: ") +
           (std::string(fault.call) == "open" || std::string(fault.call) == "fstatat" ? "unable to open"
                                                                                      : "error writing") +
           " config file probe.cfg\n";
}

// Large enough to be written in several slices, so that each write can fail in turn.
const std::string cList = testkit::GenerateDriverList(40000);

Scenario UpdateScenario(const char* label, EScenarioKind kind) {
    return {label,        kind,  HARLOWMERE_BINARY, {"update"}, "Harlowmere.cfg", cConfig,
            "Info.plist", cList, UpdateFailure,     1};
}
Scenario WriterScenario(const char* label, EScenarioKind kind, const std::string& config) {
    return {label,         kind, CONFIG_WRITER_PROBE, {"probe.cfg"}, "probe.cfg", config, "probe.cfg", config,
            WriterFailure, 99};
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

bool RunsPrivileged(const Scenario& scenario) { return geteuid() == 0 && (scenario.kind & cInPlace) == 0; }

/// Writes the scenario's files, with an extended attribute on the target where the file
/// system takes one, a stale temporary file, and for a rewrite in place a second name of
/// the target, all of them the ordinary user's when the run is to be one. True when the
/// target carries the attribute.
bool Prepare(const testkit::Sandbox& sandbox, const Scenario& scenario) {
    sandbox.Write(scenario.configName, scenario.configText);
    sandbox.Write(scenario.targetName, scenario.targetText);
    sandbox.Write(yel::TemporaryFileName(cGonePid, scenario.targetName), "left by a killed run");
    const bool attribute = testkit::SetAttribute(sandbox.PathOf(scenario.targetName), cAttribute, "kept");
    if ((scenario.kind & cInPlace) != 0) {
        if (link(sandbox.PathOf(scenario.targetName).c_str(), sandbox.PathOf(cHardLink).c_str()) != 0) {
            throw std::runtime_error("cannot link " + sandbox.PathOf(scenario.targetName));
        }
        if (OrdinaryUser() != nullptr) {
            sandbox.GiveTo(*OrdinaryUser());
        }
    }
    return attribute;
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

// The shim is preloaded the Linux way, so these runs exist only where it is built.
#ifdef FAULT_SHIM

testkit::RunOptions WithFault(const testkit::Sandbox& sandbox, const Scenario& scenario, const Fault& fault,
                              int nth) {
    testkit::RunOptions options = AsScenarioUser(scenario);
    options.preloaded = {FAULT_SHIM};
    options.environment = {{"FAULT_CALL", fault.call},
                           {"FAULT_NTH", std::to_string(nth)},
                           {"FAULT_ERRNO", std::to_string(fault.error)},
                           {"FAULT_REPORT", sandbox.ReportPath()}};
    return options;
}

/// True, and the report removed, when the shim injected its fault in the last run.
bool Fired(const testkit::Sandbox& sandbox) {
    const bool fired = !testkit::ReadFile(sandbox.ReportPath()).empty();
    unlink(sandbox.ReportPath().c_str());
    return fired;
}

/// The target's bytes after a run of the scenario without faults.
std::string Updated(const Scenario& scenario) {
    const testkit::Sandbox sandbox;
    Prepare(sandbox, scenario);
    const testkit::RunResult run =
        sandbox.Run(ProgramOf(scenario), scenario.arguments, AsScenarioUser(scenario));
    EXPECT_EQ(run.status, 0) << scenario.label << ": " << run.out;
    return sandbox.Read(scenario.targetName);
}

bool Recovers(const Fault& fault, const Scenario& scenario) {
    return fault.recovery == ERecovery::Recovers ||
           (fault.recovery == ERecovery::RecoversWithoutPrivilege && !RunsPrivileged(scenario));
}

// Each call of each step fails in turn, until a run no longer reaches that call.
TEST(FaultInjection, EveryFailingStepLeavesTheFileAsItWas) {
    int injected = 0;
    for (const Scenario& scenario : cScenarios) {
        const std::string updated = Updated(scenario);
        ASSERT_TRUE(updated != scenario.targetText) << scenario.label << ": the run changed nothing";
        for (const Fault& fault : testkit::FaultTable()) {
            if ((fault.takenBy & scenario.kind) == 0 || testkit::SeamOnly(fault)) {
                continue;
            }
            for (int nth = 1;; ++nth) {
                const std::string where = std::string(scenario.label) + ", " + fault.call + " #" +
                                          std::to_string(nth) + " failing with errno " +
                                          std::to_string(fault.error);
                const testkit::Sandbox sandbox;
                if (!Prepare(sandbox, scenario) && fault.needsAttribute) {
                    std::printf("%s: skipped, the file system takes no extended attribute\n", where.c_str());
                    break;
                }
                const std::vector<std::string> names = NamesButTheStaleFile(sandbox);
                const testkit::RunResult run = sandbox.Run(ProgramOf(scenario), scenario.arguments,
                                                           WithFault(sandbox, scenario, fault, nth));
                const bool fired = Fired(sandbox);
                EXPECT_EQ(NamesButTheStaleFile(sandbox), names) << where << ": a temporary file is left";
                if (!fired) {
                    EXPECT_GT(nth, 1) << where << ": the step is never taken";
                    EXPECT_EQ(run.status, 0) << where << ": " << run.out;
                    EXPECT_TRUE(Holds(sandbox.Read(scenario.targetName), updated)) << where;
                    break;
                }
                ++injected;
                if (Recovers(fault, scenario) || (run.status == 0 && nth > 1)) {
                    EXPECT_EQ(run.status, 0) << where << ": " << run.out;
                    EXPECT_TRUE(Holds(sandbox.Read(scenario.targetName), updated)) << where;
                    continue;
                }
                EXPECT_EQ(run.out, scenario.failureOutput(fault)) << where;
                EXPECT_EQ(run.status, scenario.failureStatus) << where;
                EXPECT_TRUE(Holds(sandbox.Read(scenario.targetName), scenario.targetText)) << where;
                EXPECT_TRUE(Holds(sandbox.Read(scenario.configName), scenario.configText)) << where;
            }
        }
    }
    std::printf("faults injected: %d\n", injected);
}

#endif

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
        EXPECT_EQ(run.out, scenario.failureOutput(Fault{"write", 0, ERecovery::Fails, cEvery, false}))
            << scenario.label;
        EXPECT_EQ(run.status, scenario.failureStatus) << scenario.label;
        EXPECT_TRUE(Holds(sandbox.Read(scenario.targetName), scenario.targetText)) << scenario.label;
        EXPECT_EQ(NamesButTheStaleFile(sandbox), names) << scenario.label << ": a temporary file is left";
    }
}

}  // namespace robustness
