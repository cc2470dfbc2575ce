// A small user of the configuration writer for the fault-injection tests: reads the
// configuration file named on the command line, adds one property and lets the
// destructor write it back, reporting a failure as the tool does ("Error: " and the text,
// status 99). Like the tool, it takes a file-size limit as a failed write, not as the end.
#include <signal.h>

#include <cstdio>

#include "yel/Exception.h"
#include "yel/FileConfig.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: ConfigWriterProbe <configuration file>\n", stderr);
        return 2;
    }
    signal(SIGXFSZ, SIG_IGN);
    try {
        yel::FileConfig config(argv[1], false);
        config.Put("Added", "by the probe");
    } catch (const yel::Exception& failure) {
        std::printf("Error: %s\n", failure.what());
        return 99;
    }
    return 0;
}
