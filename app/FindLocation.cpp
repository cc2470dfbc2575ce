/*
 * Walks the split candidates in order and returns at the first hit, so the later ones are neither
 * checked nor logged.
 */
#include "app/FindLocation.h"

#include "app/ColonList.h"
#include "app/Log.h"
#include "yel/Exception.h"
#include "yel/File.h"

std::string FindLocation(const std::string& candidates) {
    for (const std::string& candidate : harlowmere::SplitColonList(candidates)) {
        log("Checking config location path \"%s\"...", candidate.c_str());
        if (yel::File::IsFileExist(candidate.c_str())) {
            return candidate;
        }
    }
    throw yel::Exception("Location not found");
}
