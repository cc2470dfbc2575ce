// Configuration text in memory: parsing arbitrary bytes never crashes and fails only with
// the parser's own text; what parsed renders as name=value lines that parse back to the
// same names and values, at positions 1 to N in name order.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tests/support/FuzzCheck.h"
#include "yel/Exception.h"
#include "yel/Properties.h"

namespace {

struct InspectableProperties : yel::Properties {
    using Properties::IsLineRecord;
    using Properties::properties;
};

// The renderer writes a name or value as it stands, so a '#' in either would start a
// comment when read back; only records without one can come back unchanged.
bool RendersFaithfully(const yel::Properties::Property& record) {
    return !InspectableProperties::IsLineRecord(record) && record.name.find('#') == std::string::npos &&
           record.value.find('#') == std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    InspectableProperties parsed;
    try {
        parsed.Parse(text);
    } catch (const yel::Exception& failure) {
        const std::string message = failure.what();
        FUZZ_CHECK(message.rfind("Properties: wrong data in config data  in line ", 0) == 0,
                   "a failed parse names the wrong line");
        return 0;
    }

    InspectableProperties faithful;
    for (const auto& entry : parsed.properties) {
        FUZZ_CHECK(entry.first == entry.second->name, "a record is filed under its own name");
        if (RendersFaithfully(*entry.second)) {
            faithful.PutProperty(entry.second);
        }
    }
    const std::string rendered = faithful.GetAsDataFile();

    InspectableProperties reparsed;
    try {
        reparsed.Parse(rendered);
    } catch (const yel::Exception&) {
        FUZZ_CHECK(false, "rendered text parses again");
    }
    FUZZ_CHECK(reparsed.properties.size() == faithful.properties.size(), "every rendered record reads back");
    std::uint64_t position = 1;
    for (const auto& entry : faithful.properties) {
        const auto found = reparsed.properties.find(entry.first);
        FUZZ_CHECK(found != reparsed.properties.end(), "a rendered name reads back");
        FUZZ_CHECK(found->second->value == entry.second->value, "a rendered value reads back unchanged");
        FUZZ_CHECK(found->second->comment.empty(), "the rendering carries no comments");
        FUZZ_CHECK(found->second->position == position++, "rendered records stand at 1..N in name order");
    }
    FUZZ_CHECK(reparsed.GetAsDataFile() == rendered, "rendering is stable");
    return 0;
}
