#include "app/Commands.h"

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/ColonList.h"
#include "app/FindLocation.h"
#include "app/Log.h"
#include "app/MappedFile.h"
#include "app/ReaderListPatch.h"
#include "quan/Exception.h"
#include "yel/Exception.h"
#include "yel/FileReplace.h"

namespace {

/// Reading a named pipe or a device would wait for a writer or never end, so only a
/// regular file (or a link to one) is loaded.
void RefuseIfNotRegularFile(const std::string& path) {
    struct stat status;
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        throw yel::Exception("Not a regular file: " + path);
    }
}

/// The arrays named in Tree with their values. An empty name would match at the very start
/// of the list, outside every array, so it is refused before anything is searched.
std::vector<ArrayEntry> ReadArrayEntries(const yel::FileConfig& config) {
    std::vector<ArrayEntry> entries;
    for (const std::string& name : SplitColonList(config.Get("Tree"))) {
        if (name.empty()) {
            throw yel::Exception("Tree holds an empty array name");
        }
        entries.push_back(ArrayEntry{name, config.Get(name)});
    }
    return entries;
}

}  // namespace

void DoUpdate(yel::FileConfig& config, const WarningSink& warn) {
    const std::string candidates = config.Get("FileName");
    log("Locations to check: %s", candidates.c_str());
    const std::string path = FindLocation(candidates);
    RefuseIfNotRegularFile(path);

    MappedFile file;
    if (const TResult result = file.Load(path.c_str())) {
        throw quan::Exception(result);
    }
    const std::string_view text = file.Text();
    log("File loaded, size: %ld", static_cast<long>(text.size()));

    const std::vector<ArrayEntry> entries = ReadArrayEntries(config);
    // Once an entry is missing the answer is no; the searches after it only serve the
    // trace, and each would scan the rest of the list.
    const EntryPositions found = IsAlreadyUpdated(text, entries, !verboseMode);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (found.offsets[index] != EntryPositions::npos) {
            log("Found \"%s\" at position %ld", entries[index].name.c_str(),
                static_cast<long>(found.offsets[index]));
        }
    }
    if (found.AllFound()) {
        log("Already updated");
        return;
    }
    const std::string updated = InsertEntries(text, entries, [](const ArrayEntry& entry) {
        log("Searching to insert \"%s\"", entry.value.c_str());
    });
    const std::string unequal = DescribeUnequalArrays(text, entries);
    if (!unequal.empty()) {
        warn(unequal);
    }
    if (yel::ReplaceFileContent(path, updated.data(), updated.size()) != yel::EReplaceResult::Replaced) {
        throw quan::Exception(quan::ERROR_WRITE);
    }
    log("Data updated, size: %ld", static_cast<long>(updated.size()));
}
