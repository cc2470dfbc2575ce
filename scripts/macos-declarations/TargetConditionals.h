/* The target of the build, which GoogleTest's headers read on macOS: a Mac, not a phone. */
#pragma once

#define TARGET_OS_MAC 1
#define TARGET_OS_OSX 1
#define TARGET_OS_IPHONE 0
#define TARGET_OS_SIMULATOR 0
