// The usage text that answers "-h", "-help" and "--help".
#pragma once

/// Writes the usage text to standard output.
void PrintUsage();
