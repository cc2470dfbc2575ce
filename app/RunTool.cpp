// The whole run of the tool: reads the command line, loads the configuration, runs one
// command and turns every failure into one message and the exit status.
#include "app/RunTool.h"

#include <cstdio>
#include <exception>
#include <string>

#include "app/CommandLine.h"
#include "app/Commands.h"
#include "app/Log.h"
#include "app/Privilege.h"
#include "app/Signals.h"
#include "quan/Exception.h"
#include "yel/Exception.h"
#include "yel/file/OpenedFile.h"
#include "yel/file/OpenedFileConfig.h"
#include "yel/file/Platform.h"

namespace {

using harlowmere::CommandLine;

enum EExitStatus {
    cExitSuccess = 0,
    cExitFailure = 1,
    /// A failure that the configuration, the file helpers or a command reported with a text.
    cExitReported = 99,
};

const char cHelpHint[] = "Use parameter help (-h) to see help on usage.\n";

void RunCommand(const CommandLine& line, const harlowmere::Privilege& privilege) {
    log("Loading config from path \"%s\"...", line.configPath.c_str());
    // Opened once, the way the list is, and read from that descriptor: root must neither
    // wait on a pipe put in its place nor take a file that another user can change.
    yel::OpenOptions options;
    options.privileged = privilege.privileged;
    options.trust = yel::ETrust::Configuration;
    options.allowUnopened = true;
    const yel::OpenedFile file = yel::OpenedFile::Open(line.configPath, options);
    for (const std::string& warning : file.Warnings()) {
        std::fprintf(stderr, "Warning: %s\n", warning.c_str());
    }
    yel::OpenedFileConfig config(line.configPath, file);
    if (line.command == CommandLine::Restore) {
        DoRestore(config);
    } else {
        DoUpdate(
            config,
            [](const std::string& warning) { std::fprintf(stderr, "Warning: %s\n", warning.c_str()); },
            [](const std::string& hint) { std::fprintf(stderr, "Hint: %s\n", hint.c_str()); },
            harlowmere::ToolUpdateSettings(privilege));
    }
}

/// Runs what the command line asks for and returns the exit status; every failure is
/// thrown, to be reported by main.
int Run(int argc, char** argv) {
    // Such an install would let any user choose which root-owned list is edited.
    if (yel::platform::IsSetIdExecution()) {
        throw yel::ReasonedException(
            "harlowmere must not be installed set-user-ID or set-group-ID",
            "a set-ID program would let any user who runs it choose which root-owned list is edited; remove "
            "the bits with chmod u-s,g-s");
    }
    harlowmere::InstallSignalHandlers();
    const CommandLine line = harlowmere::ParseCommandLine(argc, argv);
    switch (line.outcome) {
    case CommandLine::Help:
        std::fputs(harlowmere::cBanner, stdout);
        PrintUsage();
        return cExitSuccess;
    case CommandLine::NotEnoughParameters:
        std::fputs(harlowmere::cBanner, stderr);
        std::fputs("Not enough parameters.\n", stderr);
        std::fputs(cHelpHint, stderr);
        return cExitFailure;
    case CommandLine::UnknownOption:
        std::fputs(harlowmere::cBanner, stderr);
        std::fprintf(stderr, "Error: Unknown option \"%c\"\n", line.badArgument[1]);
        std::fputs(cHelpHint, stderr);
        return cExitFailure;
    case CommandLine::UnknownParameter:
        std::fputs(harlowmere::cBanner, stderr);
        std::fprintf(stderr, "Error: Unknown parameter \"%s\"\n", line.badArgument.c_str());
        std::fputs(cHelpHint, stderr);
        return cExitFailure;
    case CommandLine::Run:
        break;
    }
    if (line.verbose) {
        verboseMode = true;
    }
    // Decided once, for the configuration's opening and the update alike.
    RunCommand(line, harlowmere::DecidePrivilege());
    return cExitSuccess;
}

/// After the message on standard output, the failure's cause, when it carries one, on one
/// line of standard error: the message keeps its place and its form, and the log gets why.
void PrintReason(const std::exception& failure) {
    const std::string reason = yel::ReasonOf(failure);
    if (!reason.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "Reason: %s\n", reason.c_str());
    }
}

}  // namespace

int harlowmere::RunTool(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (int value) {
        // Thrown numbers keep their handlers and "occured" its spelling: callers and scripts rely on them.
        std::printf("Error number 0x%x occured.\n", static_cast<unsigned int>(value));
        return cExitFailure;
    } catch (unsigned long value) {
        std::printf("Error number 0x%lx occured.\n", value);
        return cExitFailure;
    } catch (const quan::Exception& failure) {
        std::printf("Exception: 0x%lx %s.\n", failure.code, failure.what());
        PrintReason(failure);
        return cExitFailure;
    } catch (const yel::Exception& failure) {
        std::printf("Error: %s\n", failure.what());
        PrintReason(failure);
        return cExitReported;
    } catch (const std::exception& failure) {
        std::printf("Exception: %s.\n", failure.what());
        return cExitFailure;
    } catch (...) {
        std::puts("Exception occured.");
        return cExitFailure;
    }
}
