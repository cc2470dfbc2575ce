#include "app/Commands.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/ColonList.h"
#include "app/FindLocation.h"
#include "app/ListFile.h"
#include "app/ListLock.h"
#include "app/Log.h"
#include "app/Privilege.h"
#include "app/ReaderListPatch.h"
#include "quan/Exception.h"
#include "yel/Exception.h"
#include "yel/FileReplace.h"

namespace {

// A list replaced again and again while we wait for its lock is being fought over.
const int cMaxOpenAttempts_ = 10;
const char cChanged_[] = "The list changed while it was being updated; nothing was written";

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

/// The list at `path`, opened and locked against other updates. When the name was given to
/// another file while we waited for the lock, the walk starts over on the new one.
ListFile OpenLockedList(const std::string& path, bool privileged, const WarningSink& warn) {
    for (int attempt = 0; attempt < cMaxOpenAttempts_; ++attempt) {
        ListFile list = ListFile::Open(path, privileged);
        LockExclusively(list.Descriptor());
        if (list.IsStillNamed()) {
            for (const std::string& warning : list.Warnings()) {
                warn(warning);
            }
            return list;
        }
    }
    throw yel::Exception(cChanged_);
}

}  // namespace

void DoUpdate(yel::FileConfig& config, const WarningSink& warn) {
    const std::string candidates = config.Get("FileName");
    log("Locations to check: %s", candidates.c_str());
    const std::string path = FindLocation(candidates);
    const bool privileged = IsPrivileged();
    const ListFile list = OpenLockedList(path, privileged, warn);
    yel::RemoveStaleTemporaryFiles(list.Directory(), list.Name(), list.Status().st_uid);

    quan::BufferDynamic bytes;
    if (const TResult result = list.Read(bytes)) {
        throw quan::Exception(result);
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data),
                                static_cast<std::size_t>(bytes.size));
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

    // Root's update is always a rename, so that it stays atomic; another name of the same
    // file keeps the old content then.
    yel::ReplaceOptions options;
    options.renameOnly = privileged;
    options.beforeCommit = [&list, text] { return list.IsStillNamed() && list.Holds(text); };
    switch (yel::ReplaceFileContentAt(list.Directory(), list.Name(), list.Descriptor(), updated, options)) {
    case yel::EReplaceResult::Replaced:
        break;
    case yel::EReplaceResult::Changed:
        throw yel::Exception(cChanged_);
    default:
        throw quan::Exception(quan::ERROR_WRITE);
    }
    if (privileged && list.Status().st_nlink > 1) {
        warn(path + " has " + std::to_string(list.Status().st_nlink) +
             " hard links; only this name receives the new content, the others keep the old");
    }
    log("Data updated, size: %ld", static_cast<long>(updated.size()));
}
