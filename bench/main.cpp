// Runs every benchmark, then the table of our figures against their references.
#include <benchmark/benchmark.h>

#include "bench/Comparison.h"

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    PrintComparisons(reporter.Seconds());
    // Shared machines are noisy: a missed goal is reported in the table, not as a failure.
    return 0;
}
