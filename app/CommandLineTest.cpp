/*
 * Checks ParseCommandLine against a table of argument lists, each with the complete result
 * expected of it. One parameterized test builds an argv from a row, parses it and compares every
 * field of the CommandLine. A call with no arguments at all, not even the program's name, cannot
 * be written as a row and has its own test.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace harlowmere {

namespace {

struct CommandLineCase {
    const char* name;
    std::vector<const char*> arguments;  // without the program's name
    CommandLine::EOutcome outcome;
    CommandLine::ECommand command;
    const char* configPath;
    bool verbose;
    // Empty unless the outcome is UnknownOption or UnknownParameter, as the parser leaves the
    // field untouched otherwise.
    const char* badArgument;
};

const CommandLine::EOutcome cRun = CommandLine::Run;
const CommandLine::ECommand cUpdate = CommandLine::Update;

// clang-format off
const CommandLineCase cCases[] = {
    {"NoArgumentsUpdatesQuietly", {}, cRun, cUpdate, "Harlowmere.cfg", false, ""},
    {"UpdateWithVerbose", {"update", "-v"}, cRun, cUpdate, "Harlowmere.cfg", true, ""},
    {"RestoreIsACommand", {"restore"}, cRun, CommandLine::Restore, "Harlowmere.cfg", false, ""},
    {"AnyOtherWordUpdates", {"help"}, cRun, cUpdate, "Harlowmere.cfg", false, ""},
    {"VerboseInCommandSlotOnlySelectsUpdate", {"-v"}, cRun, cUpdate, "Harlowmere.cfg", false, ""},
    {"ConfigInCommandSlotIsTheCommandWord", {"-config=x.cfg"}, cRun, cUpdate, "Harlowmere.cfg", false, ""},
    {"ShortHelp", {"-h", "-x"}, CommandLine::Help, cUpdate, "Harlowmere.cfg", false, ""},
    {"LongHelp", {"-help"}, CommandLine::Help, cUpdate, "Harlowmere.cfg", false, ""},
    {"DoubleDashHelp", {"--help"}, CommandLine::Help, cUpdate, "Harlowmere.cfg", false, ""},
    {"HelpAfterCommandIsAnUnknownOption", {"update", "-h"}, CommandLine::UnknownOption, cUpdate,
     "Harlowmere.cfg", false, "-h"},
    {"TwoDashesAreAnUnknownOption", {"update", "--"}, CommandLine::UnknownOption, cUpdate, "Harlowmere.cfg",
     false, "--"},
    {"LoneDashIsAnUnknownParameter", {"update", "-"}, CommandLine::UnknownParameter, cUpdate,
     "Harlowmere.cfg", false, "-"},
    {"LongOptionIsAnUnknownParameter", {"update", "-vv"}, CommandLine::UnknownParameter, cUpdate,
     "Harlowmere.cfg", false, "-vv"},
    {"CommandWordAfterCommandIsAnUnknownParameter", {"-v", "update"}, CommandLine::UnknownParameter, cUpdate,
     "Harlowmere.cfg", false, "update"},
    {"LaterConfigWins", {"update", "-config=a.cfg", "-config=b.cfg"}, cRun, cUpdate, "b.cfg", false, ""},
    {"EmptyConfigPathIsKept", {"update", "-config="}, cRun, cUpdate, "", false, ""},
    {"FirstBadArgumentEndsReading", {"update", "-x", "-y"}, CommandLine::UnknownOption, cUpdate,
     "Harlowmere.cfg", false, "-x"},
};
// clang-format on

void PrintTo(const CommandLineCase& row, std::ostream* stream) { *stream << row.name; }

class CommandLineTable : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTable, ReadsArguments) {
    const CommandLineCase& row = GetParam();
    std::vector<const char*> argv{"harlowmere"};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    // Ends the vector with a null pointer, as the argv that main receives does.
    argv.push_back(nullptr);

    // The closing null is not counted: {"update", "-v"} makes four elements and an argc of 3.
    const CommandLine line = ParseCommandLine(static_cast<int>(argv.size() - 1), argv.data());

    // EXPECT lets the test go on after a mismatch, so one run shows all the fields that differ in
    // a row.
    EXPECT_EQ(line.outcome, row.outcome);
    EXPECT_EQ(line.command, row.command);
    EXPECT_EQ(line.configPath, row.configPath);
    EXPECT_EQ(line.verbose, row.verbose);
    EXPECT_EQ(line.badArgument, row.badArgument);
}

// Each test takes its name from what PrintTo writes for the row, so row names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTable, testing::ValuesIn(cCases),
                         testing::PrintToStringParamName());

TEST(CommandLine, EmptyArgumentVectorIsNotEnoughParameters) {
    // The array has a single element, so the parser must return on argc 0 before it reads argv[1].
    const char* const argv[] = {nullptr};
    EXPECT_EQ(ParseCommandLine(0, argv).outcome, CommandLine::NotEnoughParameters);
}

}  // namespace

}  // namespace harlowmere
