// The configuration file: arbitrary bytes are read without a crash and fail only with the
// reader's own texts; after a few changes through Put, whatever the writer accepts reads
// back to the same records in the same order, and whatever it refuses leaves no file.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/Check.h"
#include "fuzz/ScratchDirectory.h"
#include "yel/Exception.h"
#include "yel/FileConfig.h"

namespace {

struct InspectableConfig : yel::FileConfig {
    InspectableConfig(const std::string& path) : FileConfig(path, false) {}
    using Properties::IsLineRecord;
    using Properties::properties;
};

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// What a written record must keep: its kind, and a property's name and value; the comment
// too, except that a "##" in it is read as one '#' (comments are written unmasked).
struct Line {
    bool property;
    std::string name;
    std::string value;
    std::string comment;
    bool commentKept;

    bool IsReadBackAs(const Line& reread) const {
        return property == reread.property && name == reread.name && value == reread.value &&
               (!commentKept || comment == reread.comment);
    }
};

std::vector<Line> LinesInOrder(const InspectableConfig& config) {
    std::vector<const yel::Properties::Property*> records;
    for (const auto& entry : config.properties) {
        records.push_back(entry.second.get());
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const auto* a, const auto* b) { return a->position < b->position; });
    std::vector<Line> lines;
    for (const auto* record : records) {
        const bool property = !InspectableConfig::IsLineRecord(*record);
        lines.push_back(Line{property, property ? record->name : std::string(),
                             property ? record->value : std::string(), record->comment,
                             record->comment.find("##") == std::string::npos});
    }
    return lines;
}

// One record a line, with the bytes outside printable ASCII escaped, for the report of a finding.
void PrintLines(const char* title, const std::vector<Line>& lines) {
    std::fprintf(stderr, "%s:\n", title);
    for (const Line& line : lines) {
        std::string shown;
        for (const std::string* part : {&line.name, &line.value, &line.comment}) {
            shown += " [";
            for (const unsigned char c : *part) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, c >= 32 && c < 127 ? "%c" : "\\x%02x", c);
                shown += escaped;
            }
            shown += "]";
        }
        std::fprintf(stderr, "  %s%s\n", line.property ? "property" : "line", shown.c_str());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string original = fuzz::ScratchDirectory() + "/original.cfg";
    const std::string written = fuzz::ScratchDirectory() + "/written.cfg";
    unlink(written.c_str());

    struct Change {
        std::string name, value, comment;
    };
    std::vector<Change> changes(input.ConsumeIntegralInRange<int>(0, 3));
    for (Change& change : changes) {
        change.name = input.ConsumeRandomLengthString(32);
        change.value = input.ConsumeRandomLengthString(6000);
        change.comment = input.ConsumeRandomLengthString(32);
    }
    fuzz::WriteScratchFile(original, input.ConsumeRemainingBytesAsString());

    try {
        InspectableConfig config(original);
        for (const Change& change : changes) {
            try {
                config.Put(change.name, change.value, change.comment);
            } catch (const yel::Exception& refusal) {
                FUZZ_CHECK(StartsWith(refusal.what(), "Properties: cannot store "),
                           "Put refuses with its own text");
            }
        }
        try {
            config.SaveAs(written);
        } catch (const yel::Exception& refusal) {
            bool exists = false;
            fuzz::ReadScratchFile(written, exists);
            FUZZ_CHECK(!exists, "a refused write leaves no file");
            FUZZ_CHECK(fuzz::ListScratchDirectory().find(".tmp") == std::string::npos,
                       "no temporary file is left");
            // Drops the refused changes, which the destructor would otherwise try to write again.
            config.Reopen(original);
            return 0;
        }
        const std::vector<Line> expected = LinesInOrder(config);
        try {
            const InspectableConfig reread(written);
            const std::vector<Line> lines = LinesInOrder(reread);
            const bool same = std::equal(expected.begin(), expected.end(), lines.begin(), lines.end(),
                                         [](const Line& a, const Line& b) { return a.IsReadBackAs(b); });
            if (!same) {
                PrintLines("written", expected);
                PrintLines("read back", lines);
            }
            FUZZ_CHECK(same, "a written file reads back to the same records");
        } catch (const yel::Exception&) {
            FUZZ_CHECK(false, "a written file reads back");
        }
    } catch (const yel::Exception& failure) {
        const std::string message = failure.what();
        if (!StartsWith(message, "FileConfig: wrong data in config file ")) {
            std::fprintf(stderr, "read failed with: %s\n", message.c_str());
        }
        FUZZ_CHECK(StartsWith(message, "FileConfig: wrong data in config file " + original + " in line "),
                   "a failed read names the wrong line");
    }
    return 0;
}
