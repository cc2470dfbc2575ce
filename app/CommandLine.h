// Reading the command line: the command, its options and what went wrong with them.
#pragma once

#include <string>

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

}  // namespace harlowmere
