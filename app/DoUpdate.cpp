#include "app/Commands.h"

#include <cerrno>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/Log.h"
#include "app/ReaderListPatch.h"
#include "app/XmlText.h"
#include "quan/Exception.h"
#include "yel/Exception.h"
#include "yel/file/FileLock.h"
#include "yel/file/FileReplace.h"
#include "yel/file/OpenedFile.h"

namespace harlowmere {

namespace {

const char cListLocked[] = "The list is locked by another process; nothing was written";
const char cListChanged[] = "The list changed while it was being updated; nothing was written";
const char cListOvertaken[] = "The list changed while it was being updated; the update did not reach it";

/// The list at `path`, open and locked against other updates as `settings` say.
yel::OpenedFile OpenLockedList(const std::string& path, const UpdateSettings& settings) {
    yel::UpdateOpening opening = yel::OpenLockedForUpdate(path, settings.privilege.privileged, settings.lock);
    switch (opening.result) {
    case yel::EUpdateOpening::Locked:
        break;
    case yel::EUpdateOpening::Busy:
        throw yel::ReasonedException(cListLocked, opening.reason);
    case yel::EUpdateOpening::KeptChanging:
        throw yel::Exception(cListChanged);
    }
    return std::move(*opening.file);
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

/// Why the list could not be written; for a user refused a list of root's, what it takes.
std::string DescribeWriteFailure(const yel::FileFailure& failure, const yel::OpenedFile& list,
                                 const std::string& path, bool privileged) {
    std::string reason = yel::DescribeFileFailure(failure, path);
    const bool refused = failure.error == EACCES || failure.error == EPERM;
    if (refused && !privileged && list.Status().st_uid == 0) {
        reason += " (only root can change this list)";
    }
    return reason;
}

}  // namespace

}  // namespace harlowmere

void DoUpdate(yel::FileConfig& config, const harlowmere::WarningSink& warn,
              const harlowmere::WarningSink& advise, const harlowmere::UpdateSettings& settings) {
    const std::string candidates = config.Get("FileName");
    log("Locations to check: %s", candidates.c_str());
    const std::string path = FindLocation(candidates);
    const bool privileged = settings.privilege.privileged;
    const yel::OpenedFile list = harlowmere::OpenLockedList(path, settings);
    for (const std::string& warning : list.Warnings()) {
        warn(warning);
    }

    quan::BufferDynamic bytes;
    yel::FileFailure failure;
    if (const TResult result = list.Read(bytes, &failure)) {
        throw yel::ReasonedCodeException(result, yel::DescribeFileFailure(failure, path));
    }
    const std::string_view text(reinterpret_cast<const char*>(bytes.data),
                                static_cast<std::size_t>(bytes.size));
    log("File loaded, size: %ld", static_cast<long>(text.size()));

    const std::string hint = harlowmere::DescribeUneditableList(text, path);
    if (!hint.empty()) {
        advise(hint);
    }

    const std::vector<harlowmere::ArrayEntry> entries = harlowmere::ReadArrayEntries(config);
    const harlowmere::LocatedArrays located = harlowmere::LocateArrays(text, entries);
    const std::size_t registered = harlowmere::RegisteredIndex(located);
    // The search for the entries in list order serves only the trace: the reader is
    // registered when one index of every located array holds it, and where an array could
    // not be located, the update refuses below.
    harlowmere::EntryPositions found;
    if (verboseMode) {
        found = harlowmere::FindEntriesInOrder(text, entries);
    }
    for (std::size_t index = 0; index < found.offsets.size(); ++index) {
        if (found.offsets[index] != harlowmere::EntryPositions::npos) {
            log("Found \"%s\" at position %ld", entries[index].name.c_str(),
                static_cast<long>(found.offsets[index]));
        }
    }
    if (registered != harlowmere::EntryPositions::npos) {
        if (verboseMode && !found.AllFound()) {
            log("Registered at index %lu", static_cast<unsigned long>(registered));
        }
        log("Already updated");
        return;
    }
    if (verboseMode && located.AllLocated() && found.AllFound()) {
        log("The entries found belong to other readers");
    }
    const harlowmere::PatchedList updated = harlowmere::InsertEntries(
        text, entries, located,
        [](const harlowmere::ArrayEntry& entry) { log("Searching to insert \"%s\"", entry.value.c_str()); });
    const std::string unequal = harlowmere::DescribeUnequalArrays(located);
    if (!unequal.empty()) {
        warn(unequal);
    }

    // Root's update is always a rename, so that it stays atomic; another name of the same
    // file keeps the old content then, and the new file goes without the attributes that the
    // system refuses to it and lets a saved file drop.
    yel::ReplaceOptions replacing;
    replacing.renameOnly = privileged;
    replacing.failure = &failure;
    replacing.attributeLeftOut = [&warn, &path](const std::string& attribute) {
        warn(path + ": the extended attribute " + attribute +
             " was not kept; the system refused it to the new file and says that a saved file need not carry "
             "it");
    };
    if (settings.beforeCommit) {
        replacing.beforeCommit = [&settings] {
            settings.beforeCommit();
            return true;
        };
    }
    switch (yel::ReplaceFileContent(list, text, updated.Pieces(), settings.privilege.user, replacing)) {
    case yel::EReplaceResult::Replaced:
        break;
    case yel::EReplaceResult::Changed:
        throw yel::Exception(harlowmere::cListChanged);
    case yel::EReplaceResult::Overtaken:
        throw yel::ReasonedException(harlowmere::cListOvertaken,
                                     path + " was replaced by another program after it was opened");
    default:
        throw yel::ReasonedCodeException(quan::ERROR_WRITE,
                                         harlowmere::DescribeWriteFailure(failure, list, path, privileged));
    }
    if (privileged && list.Status().st_nlink > 1) {
        warn(path + " has " + std::to_string(list.Status().st_nlink) +
             " hard links; only this name receives the new content, the others keep the old");
    }
    log("Data updated, size: %ld", static_cast<long>(updated.Size()));
}
