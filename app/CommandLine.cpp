#include "app/CommandLine.h"

#include <cstdio>

namespace harlowmere {

namespace {

const char cConfigPrefix[] = "-config=";
// sizeof counts the terminating null too, so one is taken off, which leaves 8 for "-config=".
const std::size_t cConfigPrefixLength = sizeof(cConfigPrefix) - 1;

bool IsHelpWord(const std::string& word) { return word == "-h" || word == "-help" || word == "--help"; }

}  // namespace

CommandLine ParseCommandLine(int argc, const char* const* argv) {
    CommandLine line;
    if (argc < 1) {
        line.outcome = CommandLine::NotEnoughParameters;
        return line;
    }
    if (argc == 1) {
        return line;
    }
    const std::string commandWord = argv[1];
    if (IsHelpWord(commandWord)) {
        line.outcome = CommandLine::Help;
        return line;
    }
    // Any other word in the command slot runs update: scripts that pass "update", or
    // nothing but options after some word, rely on that.
    if (commandWord == "restore") {
        line.command = CommandLine::Restore;
    }
    for (int index = 2; index < argc; ++index) {
        const std::string argument = argv[index];
        // Only a dash with exactly one character after it counts as an option; "-" and "-vv" end
        // in the last branch as unknown parameters.
        if (argument.size() == 2 && argument[0] == '-') {
            if (argument[1] != 'v') {
                line.outcome = CommandLine::UnknownOption;
                line.badArgument = argument;
                return line;
            }
            line.verbose = true;
        } else if (argument.compare(0, cConfigPrefixLength, cConfigPrefix) == 0) {
            // Nothing after the '=' gives an empty path, which replaces the default.
            line.configPath = argument.substr(cConfigPrefixLength);
        } else {
            line.outcome = CommandLine::UnknownParameter;
            line.badArgument = argument;
            return line;
        }
    }
    return line;
}

}  // namespace harlowmere

void PrintUsage() {
    std::fputs(
        "Usage: Harlowmere <options> <command> <command parameters>\n"
        "\n"
        "Commands\n"
        "--------\n"
        " Update CCID config\n"
        "    update\n"
        "\n"
        "  General options:\n"
        "  ----------------\n"
        "    -v  - verbose mode.\n"
        "\n"
        "  Command parameters:\n"
        "  --------------\n"
        "    -config=...         - configuration file name.\n"
        "    Default configuration file Harlowmere.cfg.\n",
        stdout);
}
