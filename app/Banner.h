// The version banner, naming the platform the binary was built for.
#pragma once

#if defined(__APPLE__)
#define HARLOWMERE_OS "macOS"
#elif defined(__linux__)
#define HARLOWMERE_OS "Linux"
#elif defined(__FreeBSD__)
#define HARLOWMERE_OS "FreeBSD"
#else
#define HARLOWMERE_OS "Unix"
#endif

#if defined(__x86_64__)
#define HARLOWMERE_CPU "x86_64"
#elif defined(__aarch64__) || defined(__arm64__)
#define HARLOWMERE_CPU "arm64"
#elif defined(__i386__)
#define HARLOWMERE_CPU "i386"
#else
#define HARLOWMERE_CPU "unknown processor"
#endif

namespace harlowmere {

/// One line with its newline; printed as plain text, never used as a format.
constexpr const char cBanner[] =
    "Harlowmere version " HARLOWMERE_VERSION " for " HARLOWMERE_OS " " HARLOWMERE_CPU ".\n";

}  // namespace harlowmere
