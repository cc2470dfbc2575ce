// The tool's commands, each run on the configuration that main loaded, and the choice of
// the list they work on.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/UpdateSettings.h"
#include "yel/FileConfig.h"

namespace harlowmere {

/// Receives a warning that main prints on standard error after "Warning: ", or a hint
/// that it prints after "Hint: ", one line without its newline. Neither changes the outcome
/// of the run.
using WarningSink = std::function<void(const std::string&)>;

/// The items of the ':'-separated `list` in order. Adjacent separators are not merged, so
/// empty items stay: "" gives one empty item, ":" two.
std::vector<std::string> SplitColonList(const std::string& list);

}  // namespace harlowmere

/// The first of the ':'-separated `candidates` that exists and is not a directory, exactly
/// as written there (no trimming). Each candidate tried is logged. Throws yel::Exception
/// "Location not found" when none qualifies, with each candidate and why it was passed over
/// as its cause.
std::string FindLocation(const std::string& candidates);

/// Adds the configured value to the front of every configured array of the driver's
/// property list, unless the list already holds them all. Only reads `config`. The list is
/// locked against other updates from before it is read until it is replaced, with the places
/// and waits of `settings`, and nothing is written when another program replaced or edited it
/// meanwhile; run as root (as `settings` say), a location that another user could change is
/// refused (yel/file/OpenedFile.h). Every failure is thrown:
/// yel::Exception for what the configuration or the list lacks and for every refusal,
/// quan::Exception with the result code when the list cannot be read or written. `advise`
/// is told what the list is when it cannot be edited as text (a binary or UTF-16 list).
void DoUpdate(yel::FileConfig& config, const harlowmere::WarningSink& warn,
              const harlowmere::WarningSink& advise, const harlowmere::UpdateSettings& settings);

/// Not implemented: always throws yel::Exception "Restore not implemented".
void DoRestore(yel::FileConfig& config);
