#include "app/Commands.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/Log.h"
#include "app/Privilege.h"
#include "app/ReaderListPatch.h"
#include "quan/Exception.h"
#include "yel/Exception.h"
#include "yel/FileLock.h"
#include "yel/FileReplace.h"
#include "yel/OpenedFile.h"

namespace harlowmere {

namespace {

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

}  // namespace harlowmere

void DoUpdate(yel::FileConfig& config, const harlowmere::WarningSink& warn) {
    const std::string candidates = config.Get("FileName");
    log("Locations to check: %s", candidates.c_str());
    const std::string path = FindLocation(candidates);
    const bool privileged = harlowmere::IsPrivileged();
    const yel::OpenedFile list = yel::OpenLockedForUpdate(path, privileged);
    for (const std::string& warning : list.Warnings()) {
        warn(warning);
    }

    quan::BufferDynamic bytes;
    if (const TResult result = list.Read(bytes)) {
        throw quan::Exception(result);
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data),
                                static_cast<std::size_t>(bytes.size));
    log("File loaded, size: %ld", static_cast<long>(text.size()));

    const std::vector<harlowmere::ArrayEntry> entries = harlowmere::ReadArrayEntries(config);
    // Once an entry is missing the answer is no; the searches after it only serve the
    // trace, and each would scan the rest of the list.
    const harlowmere::EntryPositions found = harlowmere::IsAlreadyUpdated(text, entries, !verboseMode);
    for (std::size_t index = 0; index < entries.size(); ++index) {
        if (found.offsets[index] != harlowmere::EntryPositions::npos) {
            log("Found \"%s\" at position %ld", entries[index].name.c_str(),
                static_cast<long>(found.offsets[index]));
        }
    }
    if (found.AllFound()) {
        log("Already updated");
        return;
    }
    const std::string updated = harlowmere::InsertEntries(
        text, entries,
        [](const harlowmere::ArrayEntry& entry) { log("Searching to insert \"%s\"", entry.value.c_str()); });
    const std::string unequal = harlowmere::DescribeUnequalArrays(text, entries);
    if (!unequal.empty()) {
        warn(unequal);
    }

    // Root's update is always a rename, so that it stays atomic; another name of the same
    // file keeps the old content then.
    switch (yel::ReplaceFileContent(list, text, {updated}, privileged)) {
    case yel::EReplaceResult::Replaced:
        break;
    case yel::EReplaceResult::Changed:
        throw yel::Exception(yel::cListChanged);
    default:
        throw quan::Exception(quan::ERROR_WRITE);
    }
    if (privileged && list.Status().st_nlink > 1) {
        warn(path + " has " + std::to_string(list.Status().st_nlink) +
             " hard links; only this name receives the new content, the others keep the old");
    }
    log("Data updated, size: %ld", static_cast<long>(updated.size()));
}
