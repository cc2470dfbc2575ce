/*
 * Prints trace lines through vprintf, and returns before touching the arguments when verboseMode
 * is off.
 */
#include "app/Log.h"

#include <cstdarg>
#include <cstdio>

bool verboseMode = false;

void log(const char* format, ...) {
    if (!verboseMode) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    std::vprintf(format, arguments);
    va_end(arguments);
    std::putchar('\n');
}
