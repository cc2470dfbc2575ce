// Every step of a whole-file replacement made to fail in turn, through the preloaded fault
// shim: the update command and the configuration writer must report the failure with
// their documented texts and leave the file byte-identical, with no temporary file left;
// and a file-size limit must act like a full disk.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/robustness/ToolRun.h"

namespace robustness {
namespace {

const std::string kConfig =
    "FileName=Info.plist\nTree=ifdVendorID:ifdProductID:ifdFriendlyName\n"
    "ifdVendorID=0x2B7D\nifdProductID=0x0101\nifdFriendlyName=Harlowmere Test & Co Reader\n";

/// A failing step: the call, the error it fails with, and whether the run must still
/// succeed (an interrupted or short write is resumed; an early start of the writeback is
/// only a hint; a process that may not give a file away replaces it under its own name).
struct Fault {
    const char* call;
    int error;
    bool recoverable;
};

/// One program that replaces one file: how to run it and what it must report on failure.
struct Scenario {
    const char* label;
    std::string program;
    std::vector<std::string> arguments;
    std::string configName;
    std::string targetName;
    std::string targetText;
    std::string (*failureOutput)(const Fault& fault);
    int failureStatus;
};

std::string UpdateFailure(const Fault&) { return "Exception: 0x1d ERROR_WRITE.\n"; }

std::string WriterFailure(const Fault& fault) {
    return std::string("Error: FileConfig: ") +
           (std::string(fault.call) == "open" ? "unable to open" : "error writing") +
           " config file probe.cfg\n";
}

// Large enough to be written in several slices, so that each write can fail in turn.
const std::string kList = GenerateDriverList(40000);
const Scenario kScenarios[] = {
    {"update", HARLOWMERE_BINARY, {"update"}, "Harlowmere.cfg", "Info.plist", kList, UpdateFailure, 1},
    {"configuration writer",
     CONFIG_WRITER_PROBE,
     {"probe.cfg"},
     "probe.cfg",
     "probe.cfg",
     kConfig,
     WriterFailure,
     99},
};

void Prepare(const Sandbox& sandbox, const Scenario& scenario) {
    sandbox.Write(scenario.configName, kConfig);
    sandbox.Write(scenario.targetName, scenario.targetText);
}

// The shim is preloaded the Linux way, so these runs exist only where it is built.
#ifdef FAULT_SHIM
const Fault kFaults[] = {
    {"open", EACCES, false},        {"open", ENOSPC, false}, {"write", ENOSPC, false},
    {"write", EIO, false},          {"write", EINTR, true},  {"short-write", 0, true},
    {"sync_file_range", EIO, true}, {"fsync", EIO, false},   {"rename", EXDEV, false},
    {"fchown", EIO, false},         {"fchown", EPERM, true}, {"fchmod", EIO, false},
};

RunOptions WithFault(const Sandbox& sandbox, const Fault& fault, int nth) {
    // A sanitized tool whose runtime is a shared library insists on being first in the list
    // of libraries; the shim only passes calls on, so the order does not matter to it.
    const char* sanitizerOptions = std::getenv("ASAN_OPTIONS");
    RunOptions options;
    options.environment = {
        {"LD_PRELOAD", FAULT_SHIM},
        {"ASAN_OPTIONS", std::string(sanitizerOptions ? sanitizerOptions : "") + ":verify_asan_link_order=0"},
        {"FAULT_CALL", fault.call},
        {"FAULT_NTH", std::to_string(nth)},
        {"FAULT_ERRNO", std::to_string(fault.error)},
        {"FAULT_REPORT", sandbox.ReportPath()}};
    return options;
}

/// True, and the report removed, when the shim injected its fault in the last run.
bool Fired(const Sandbox& sandbox) {
    const bool fired = !ReadFile(sandbox.ReportPath()).empty();
    unlink(sandbox.ReportPath().c_str());
    return fired;
}

/// The target's bytes after a run of the scenario without faults.
std::string Updated(const Scenario& scenario) {
    const Sandbox sandbox;
    Prepare(sandbox, scenario);
    const RunResult run = sandbox.Run(scenario.program, scenario.arguments);
    EXPECT_EQ(run.status, 0) << scenario.label << ": " << run.out;
    return sandbox.Read(scenario.targetName);
}

// Each call of each step fails in turn, until a run no longer reaches that call.
TEST(FaultInjection, EveryFailingStepLeavesTheFileAsItWas) {
    int injected = 0;
    for (const Scenario& scenario : kScenarios) {
        const std::string updated = Updated(scenario);
        ASSERT_NE(updated, scenario.targetText) << scenario.label;
        for (const Fault& fault : kFaults) {
            for (int nth = 1;; ++nth) {
                const std::string where = std::string(scenario.label) + ", " + fault.call + " #" +
                                          std::to_string(nth) + " failing with errno " +
                                          std::to_string(fault.error);
                const Sandbox sandbox;
                Prepare(sandbox, scenario);
                const std::vector<std::string> names = sandbox.Names();
                const RunResult run =
                    sandbox.Run(scenario.program, scenario.arguments, WithFault(sandbox, fault, nth));
                const bool fired = Fired(sandbox);
                EXPECT_EQ(sandbox.Names(), names) << where << ": a temporary file is left";
                if (!fired) {
                    EXPECT_GT(nth, 1) << where << ": the step is never taken";
                    EXPECT_EQ(run.status, 0) << where;
                    EXPECT_EQ(sandbox.Read(scenario.targetName), updated) << where;
                    break;
                }
                ++injected;
                // A fault the run recovers from, or one after the new content is in place
                // (the sync of the directory), leaves exactly the new content.
                if (fault.recoverable || (run.status == 0 && nth > 1)) {
                    EXPECT_EQ(run.status, 0) << where;
                    EXPECT_EQ(sandbox.Read(scenario.targetName), updated) << where;
                    continue;
                }
                EXPECT_EQ(run.out, scenario.failureOutput(fault)) << where;
                EXPECT_EQ(run.status, scenario.failureStatus) << where;
                EXPECT_EQ(sandbox.Read(scenario.targetName), scenario.targetText) << where;
                EXPECT_EQ(sandbox.Read(scenario.configName), kConfig) << where;
            }
        }
    }
    std::printf("faults injected: %d\n", injected);
}

#endif

}  // namespace

// A full disk: the new content does not fit under a file-size limit of the old size.
TEST(DiskFull, WriteBeyondTheSpaceLeftLeavesTheFileAsItWas) {
    for (const Scenario& scenario : kScenarios) {
        const Sandbox sandbox;
        Prepare(sandbox, scenario);
        const std::vector<std::string> names = sandbox.Names();
        RunOptions options;
        options.fileSizeLimit = scenario.targetText.size();
        const RunResult run = sandbox.Run(scenario.program, scenario.arguments, options);
        EXPECT_EQ(run.out, scenario.failureOutput(Fault{"write", 0, false})) << scenario.label;
        EXPECT_EQ(run.status, scenario.failureStatus) << scenario.label;
        EXPECT_EQ(sandbox.Read(scenario.targetName), scenario.targetText) << scenario.label;
        EXPECT_EQ(sandbox.Names(), names) << scenario.label << ": a temporary file is left";
    }
}

}  // namespace robustness
