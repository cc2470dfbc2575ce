// The tool's commands, each run on the configuration that main loaded.
#pragma once

#include "yel/FileConfig.h"

/// Adds the configured value to the front of every configured array of the driver's
/// property list, unless the list already holds them all. Only reads `config`. Every
/// failure is thrown: yel::Exception for what the configuration or the list lacks,
/// quan::Exception with the result code when the list cannot be read or written.
void DoUpdate(yel::FileConfig& config);

/// Not implemented: always throws yel::Exception "Restore not implemented".
void DoRestore(yel::FileConfig& config);
