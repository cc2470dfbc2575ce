// Many update runs with random configurations (names in and out of file order, values with
// '&', references, '<' and "]]>", values the list cannot carry, missing keys, empty names,
// missing files) over copies of the shipped example list and a generated large one. Every
// run must end with its documented message and exit status and leave the file exactly as
// the plain reading of the rules says. The suite runs a short soak; SOAK_RUNS sets the
// number of runs (make soak).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tests/support/DriverList.h"
#include "tests/support/Files.h"
#include "tests/support/Sandbox.h"
#include "tests/support/UpdateModel.h"
#include "yel/FileConfig.h"

namespace robustness {
namespace {

const int cDefaultRuns = 300;
// Runs on one copy of a list before it is replaced by a fresh one.
const int cRunsPerCopy = 20;

class ConfigurationGenerator {
public:
    explicit ConfigurationGenerator(unsigned seed) : random_(seed) {}

    /// A configuration text, and whether its FileName leads to the list.
    std::string Next(bool& listFound) {
        static const char* const cNames[] = {
            "ifdVendorID",        "ifdProductID", "ifdFriendlyName", "ifdFriendlyName", "ifdVendorID",
            "CFBundleExecutable", "Copyright",    "NoSuchKey",       "array",           "ifdEmptyArray"};
        static const char* const cFileNames[] = {"Info.plist",  "Info.plist",    "Info.plist",
                                                 "Info.plist",  "Info.plist",    "missing.plist:Info.plist",
                                                 ":Info.plist", "missing.plist", ""};
        std::string text = "# soak run\n";
        const std::string fileName = cFileNames[Pick(9)];
        listFound = fileName.find("Info.plist") != std::string::npos;
        if (!fileName.empty() || Pick(2) == 0) {
            text += "FileName=" + fileName + "\n";
        }
        std::vector<std::string> names;
        const int count = 1 + Pick(4);
        names.reserve(count);
        for (int i = 0; i < count; ++i) {
            names.push_back(Pick(12) == 0 ? std::string() : cNames[Pick(10)]);
        }
        if (Pick(20) != 0) {
            std::string tree;
            for (const std::string& name : names) {
                tree += (tree.empty() && &name == &names.front() ? "" : ":") + name;
            }
            text += "Tree=" + tree + (Pick(15) == 0 ? ":" : "") + "\n";
        }
        for (const std::string& name : names) {
            if (!name.empty() && Pick(4) != 0) {
                text += name + " = " + Value() + (Pick(3) == 0 ? "  # a comment" : "") + "\n";
            }
        }
        return text;
    }

private:
    int Pick(int choices) { return std::uniform_int_distribution<int>(0, choices - 1)(random_); }

    // Values as the driver's lists hold them, now and then with the characters that XML
    // must escape, references written out, a '#' written doubled, nothing at all, or bytes
    // that the list cannot carry.
    std::string Value() {
        static const char* const cValues[] = {"0x2B7D",
                                              "0x0101",
                                              "0x1000",
                                              "Maker 7 & Sons Reader",
                                              "A<B>C",
                                              "x &amp; y",
                                              "50## off",
                                              "",
                                              "0x",
                                              "Harlowmere \xc3\xa9 Reader",
                                              "Maker 7 &amp; Sons Reader",
                                              "&##x41;&##X41;&##0; ]]> &lt",
                                              "bad \001",
                                              "\xff\xfe"};
        return cValues[Pick(14)];
    }

    std::mt19937 random_;
};

int SoakRuns() {
    const char* runs = std::getenv("SOAK_RUNS");
    return runs != nullptr && std::atoi(runs) > 0 ? std::atoi(runs) : cDefaultRuns;
}

TEST(Soak, EveryRunEndsDocumentedAndLeavesAnAllowedFile) {
    const std::string lists[] = {testkit::ReadFile(EXAMPLE_LIST), testkit::GenerateDriverList(10000)};
    ASSERT_FALSE(lists[0].empty()) << EXAMPLE_LIST;
    const int runs = SoakRuns();
    const unsigned seed = std::random_device()();
    ConfigurationGenerator generator(seed);
    std::map<std::string, int> outcomes;

    const testkit::Sandbox sandbox;
    std::string list;
    for (int run = 0; run < runs; ++run) {
        if (run % cRunsPerCopy == 0) {
            // Mostly the small example; every fifth copy the large list.
            list = lists[(run / cRunsPerCopy) % 5 == 4 ? 1 : 0];
            sandbox.Write("Info.plist", list);
        }
        bool listFound = false;
        const std::string configText = generator.Next(listFound);
        sandbox.Write("Harlowmere.cfg", configText);
        const std::vector<std::string> names = sandbox.Names();

        testkit::UpdateOutcome expected{"Location not found", list, ""};
        if (listFound) {
            const yel::FileConfig config(sandbox.PathOf("Harlowmere.cfg"), false);
            expected = testkit::ExpectedUpdate(list, config);
        }
        const testkit::RunResult result = sandbox.Run(HARLOWMERE_BINARY, {"update"});
        const std::string where =
            "run " + std::to_string(run) + " (seed " + std::to_string(seed) + ") with\n" + configText;
        if (expected.error.empty()) {
            ASSERT_EQ(result.out, "") << where;
            ASSERT_EQ(result.status, 0) << where;
            ++outcomes[expected.text == list ? "Already updated" : "updated"];
        } else {
            ASSERT_EQ(result.out, "Error: " + expected.error + "\n") << where;
            ASSERT_EQ(result.status, 99) << where;
            ++outcomes["Error: " + expected.error];
        }
        ASSERT_EQ(sandbox.Read("Info.plist"), expected.text) << where;
        ASSERT_EQ(sandbox.Names(), names) << where << "a temporary file is left";
        list = expected.text;
    }
    std::printf("soak runs: %d (seed %u), bytes lost: 0\n", runs, seed);
    for (const auto& outcome : outcomes) {
        std::printf("  %6d  %s\n", outcome.second, outcome.first.c_str());
    }
}

}  // namespace
}  // namespace robustness
