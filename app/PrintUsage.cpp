/*
 * Writes one fixed text with fputs, which adds no newline and gives "%" no meaning, so the text
 * must carry its own line ends.
 */
#include "app/PrintUsage.h"

#include <cstdio>

void PrintUsage() {
    std::fputs(
        "Usage: Harlowmere <options> <command> <command parameters>\n"
        "\n"
        "Commands\n"
        "--------\n"
        " Update CCID config\n"
        "    update\n"
        "\n"
        "  General options:\n"
        "  ----------------\n"
        "    -v  - verbose mode.\n"
        "\n"
        "  Command parameters:\n"
        "  --------------\n"
        "    -config=...         - configuration file name.\n"
        "    Default configuration file Harlowmere.cfg.\n",
        stdout);
}
