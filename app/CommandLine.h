// The command line: reading the command, its options and what went wrong with them, and
// the banner and usage text that answer it.
#pragma once

#include <string>

#if defined(__APPLE__)
#define HARLOWMERE_OS "macOS"
#elif defined(__linux__)
#define HARLOWMERE_OS "Linux"
#elif defined(__FreeBSD__)
#define HARLOWMERE_OS "FreeBSD"
#else
#define HARLOWMERE_OS "Unix"
#endif

#if defined(__x86_64__)
#define HARLOWMERE_CPU "x86_64"
#elif defined(__aarch64__) || defined(__arm64__)
#define HARLOWMERE_CPU "arm64"
#elif defined(__i386__)
#define HARLOWMERE_CPU "i386"
#else
#define HARLOWMERE_CPU "unknown processor"
#endif

namespace harlowmere {

/// What the command line asks for, or why it cannot be run.
struct CommandLine {
    enum EOutcome {
        Run,
        Help,
        NotEnoughParameters,
        UnknownOption,
        UnknownParameter,
    };
    enum ECommand {
        Update,
        Restore,
    };

    EOutcome outcome = Run;
    ECommand command = Update;
    std::string configPath = "Harlowmere.cfg";
    bool verbose = false;
    /// The offending argument of UnknownOption and UnknownParameter.
    std::string badArgument;
};

/// Reads `argc` arguments of `argv`, the program's own name first. The first argument is
/// the command slot; options and parameters follow it; the first bad one ends the reading.
CommandLine ParseCommandLine(int argc, const char* const* argv);

/// The version banner, naming the platform the binary was built for: one line with its
/// newline; printed as plain text, never used as a format.
constexpr const char cBanner[] =
    "Harlowmere version " HARLOWMERE_VERSION " for " HARLOWMERE_OS " " HARLOWMERE_CPU ".\n";

}  // namespace harlowmere

/// Writes the usage text that answers "-h", "-help" and "--help" to standard output.
void PrintUsage();
