// The configuration file: arbitrary bytes are read without a crash and fail only with the
// reader's own texts. Whatever the reader accepts can be written back after one Put: when
// Put takes the name and value and their line is at most 4093 bytes, the writer must not
// refuse, and the file it writes reads back to the same lines in the same order, apart
// from the losses of the text format. Whatever the writer refuses leaves no file.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/algorithm/string/replace.hpp>

#include "tests/support/Files.h"
#include "tests/support/FuzzCheck.h"
#include "tests/support/ScratchDir.h"
#include "yel/Exception.h"
#include "yel/FileConfig.h"

namespace {

struct InspectableConfig : yel::FileConfig {
    explicit InspectableConfig(const std::string& path) : FileConfig(path, false) {}
    using Properties::IsLineRecord;
    using Properties::properties;
    using Properties::RenderLine;
};

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool IsClassicSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string TrimSpace(const std::string& text) {
    std::string::size_type begin = 0;
    std::string::size_type end = text.size();
    while (begin < end && IsClassicSpace(text[begin])) ++begin;
    while (end > begin && IsClassicSpace(text[end - 1])) --end;
    return text.substr(begin, end - begin);
}

// The comment as the next reading gives it back: a comment of one line feed is none, and of
// every "##" after a leading '#' one mark is lost, because comments are written unescaped.
std::string CommentReadBack(const std::string& comment) {
    if (comment == "\n") {
        return std::string();
    }
    const std::string::size_type kept = !comment.empty() && comment[0] == '#' ? 1 : 0;
    std::string rest = comment.substr(kept);
    boost::algorithm::replace_all(rest, "##", "#");
    return comment.substr(0, kept) + rest;
}

// What a line is to keep: its kind, a property's name and value, and the comment.
struct Line {
    bool property;
    std::string name;
    std::string value;
    std::string comment;

    bool operator==(const Line& other) const {
        return property == other.property && name == other.name && value == other.value &&
               comment == other.comment;
    }
};

// The records in the order the writer writes them: by position, ties in name order.
std::vector<const yel::Properties::Property*> RecordsInOrder(const InspectableConfig& config) {
    std::vector<const yel::Properties::Property*> records;
    for (const auto& entry : config.properties) {
        records.push_back(entry.second.get());
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const auto* a, const auto* b) { return a->position < b->position; });
    return records;
}

// The line of one record as it stands in the map.
Line LineOf(const yel::Properties::Property& record) {
    const bool property = !InspectableConfig::IsLineRecord(record);
    return Line{property, property ? record.name : std::string(), property ? record.value : std::string(),
                record.comment};
}

// The lines that the written file must read back as.
std::vector<Line> ExpectedLines(const InspectableConfig& config) {
    std::vector<Line> lines;
    for (const auto* record : RecordsInOrder(config)) {
        Line line = LineOf(*record);
        line.value = TrimSpace(line.value);
        line.comment = CommentReadBack(line.comment);
        lines.push_back(line);
    }
    return lines;
}

// The lines as read, without the first `skipped`, which the header made.
std::vector<Line> LinesRead(const InspectableConfig& config, std::size_t skipped) {
    std::vector<Line> lines;
    for (const auto* record : RecordsInOrder(config)) {
        const Line line = LineOf(*record);
        if (skipped > 0) {
            FUZZ_CHECK(!line.property, "a header line reads back as a comment line");
            --skipped;
            continue;
        }
        lines.push_back(line);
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

// Saves `config` to `written`; false when the writer refuses, which must leave no file.
bool SaveRefusingCleanly(InspectableConfig& config, const std::string& written) {
    try {
        config.SaveAs(written);
        return true;
    } catch (const yel::Exception& refusal) {
        FUZZ_CHECK(StartsWith(refusal.what(), "FileConfig: "), "the writer refuses with its own text");
        std::string bytes;
        FUZZ_CHECK(!testkit::ReadFileIfExists(written, bytes), "a refused write leaves no file");
        const std::vector<std::string> names = testkit::ListNames(testkit::ProcessScratchDir());
        FUZZ_CHECK(
            std::none_of(names.begin(), names.end(),
                         [](const std::string& name) { return name.find(".tmp") != std::string::npos; }),
            "no temporary file is left");
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string original = testkit::ProcessScratchDir() + "/original.cfg";
    const std::string written = testkit::ProcessScratchDir() + "/written.cfg";
    unlink(written.c_str());

    const std::string header = input.ConsumeBool() ? input.ConsumeRandomLengthString(64) : std::string();
    const std::string name = input.ConsumeRandomLengthString(32);
    const std::string value = input.ConsumeRandomLengthString(6000);
    const std::string comment = input.ConsumeRandomLengthString(32);
    testkit::WriteFile(original, input.ConsumeRemainingBytesAsString());

    try {
        InspectableConfig config(original);
        bool ordinary = false;
        try {
            config.Put(name, value, comment);
            ordinary = config.RenderLine(*config.properties.at(name)).size() <= 4094;
        } catch (const yel::Exception& refusal) {
            FUZZ_CHECK(StartsWith(refusal.what(), "Properties: cannot store "),
                       "Put refuses with its own text");
        }

        config.header = header;
        bool saved = SaveRefusingCleanly(config, written);
        if (!saved && !header.empty()) {
            config.header.clear();
            saved = SaveRefusingCleanly(config, written);
        }
        FUZZ_CHECK(saved || !ordinary, "what was read can be written back after an ordinary Put");
        if (!saved) {
            // Drops the refused change, which the destructor would otherwise try to write again.
            config.Reopen(original);
            return 0;
        }

        const std::vector<Line> expected = ExpectedLines(config);
        const std::size_t headerLines =
            static_cast<std::size_t>(std::count(config.header.begin(), config.header.end(), '\n'));
        try {
            const InspectableConfig reread(written);
            const std::vector<Line> lines = LinesRead(reread, headerLines);
            const bool same = lines == expected;
            if (!same) {
                PrintLines("written", expected);
                PrintLines("read back", lines);
            }
            FUZZ_CHECK(same, "a written file reads back to the same lines");
        } catch (const yel::Exception& failure) {
            std::fprintf(stderr, "reading the written file failed with: %s\n", failure.what());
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
