// The update command on arbitrary property-list text and configuration: the run either
// fails with one of its documented errors and leaves the file byte-identical, or leaves
// exactly the input with each value's entry inserted where a plain reading of the rules
// (tests/support/UpdateModel.h) puts it, and no other change, with the warning the rules
// give for arrays of unequal length; no temporary file survives either way. A refusal of
// the list carries its cause.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/Commands.h"
#include "quan/Exception.h"
#include "tests/support/Files.h"
#include "tests/support/FuzzCheck.h"
#include "tests/support/ScopedTempDir.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/UpdateModel.h"
#include "yel/Exception.h"
#include "yel/FileConfig.h"

namespace {

// The tool's own settings, but for root's lock files, which lie in a folder of this process.
const harlowmere::UpdateSettings& Settings() {
    static const testkit::ScopedTempDir locks("harlowmere-fuzz-locks");
    static const harlowmere::UpdateSettings settings = [] {
        harlowmere::UpdateSettings tool = harlowmere::ToolUpdateSettings(harlowmere::DecidePrivilege());
        tool.lock.privilegedDirectory = locks.PathOf("locks");
        return tool;
    }();
    return settings;
}

}  // namespace

// The input is the configuration text, a zero byte, and the property list. FileName always
// names the scratch copy of the list, so that no input can make the command write elsewhere.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string::size_type split = input.find('\0');
    const std::string configText = input.substr(0, split);
    const std::string list = split == std::string::npos ? std::string() : input.substr(split + 1);

    yel::FileConfig config;
    try {
        config.Parse(configText);
    } catch (const yel::Exception&) {
        return 0;
    }
    const std::string path = testkit::ProcessScratchDir() + "/Info.plist";
    config.Put("FileName", path);
    testkit::WriteFile(path, list);

    const testkit::UpdateOutcome expected = testkit::ExpectedUpdate(list, config);
    std::string error;
    std::string warnings;
    try {
        DoUpdate(
            config, [&warnings](const std::string& warning) { warnings += warning + "\n"; },
            [](const std::string&) {}, Settings());
    } catch (const yel::Exception& failure) {
        error = failure.what();
        FUZZ_CHECK(!error.empty(), "a yel failure has a text");
        FUZZ_CHECK(yel::ReasonOf(failure).empty() != expected.withCause,
                   "a refusal of the list gives its cause, the others need none");
    } catch (const quan::Exception&) {
        FUZZ_CHECK(false, "the list is always readable and writable here");
    }
    FUZZ_CHECK(error == expected.error, "the run fails exactly when and as the rules say");
    FUZZ_CHECK(warnings == (expected.warning.empty() ? "" : expected.warning + "\n"),
               "unequal arrays are named exactly once, and only with an insertion");
    std::string text;
    FUZZ_CHECK(testkit::ReadFileIfExists(path, text) && text == expected.text,
               "the file holds the input with exactly the expected entries inserted");
    FUZZ_CHECK(testkit::ListNames(testkit::ProcessScratchDir()) == std::vector<std::string>{"Info.plist"},
               "no temporary file is left");
    return 0;
}
