/*
 * Joins the registered pairs of benchmarks with their measured times and prints the verdict. Rows
 * gather in one shared list, the reporter stores a time under each benchmark's name as runs
 * finish, and the table looks up both names of a row there. Printing must therefore follow the
 * runs, and a row's names must match the reported ones exactly, suffixes such as "/65536"
 * included, or the row is skipped.
 */
#include "bench/Comparison.h"

#include <cstdio>
#include <vector>

namespace {

// The list is built on the first call, so initialisers of statics in other files can add rows
// whatever order they run in.
std::vector<Comparison>& Rows() {
    static std::vector<Comparison> rows;
    return rows;
}

/// A time per iteration in the unit that suits it.
std::string FormatSeconds(double seconds) {
    // For example, 0.0025 gives "2.50 ms" and 0.00000045 gives "450 ns".
    char text[32];
    if (seconds >= 1e-3) {
        std::snprintf(text, sizeof text, "%.2f ms", seconds * 1e3);
    } else if (seconds >= 1e-6) {
        std::snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.0f ns", seconds * 1e9);
    }
    return text;
}

}  // namespace

int AddComparison(const Comparison& row) {
    Rows().push_back(row);
    return static_cast<int>(Rows().size());
}

void RecordingReporter::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Failed runs have no usable time, aggregates such as a mean are not single runs, and zero
        // iterations would divide by zero.
        if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) {
            continue;
        }
        // Repetitions share one name, so the last one wins.
        seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
    }
}

int PrintComparisons(const std::map<std::string, double>& seconds) {
    int missed = 0;
    std::printf("\n%-44s %12s %12s %8s %8s %5s\n", "benchmark", "ours", "reference", "ratio", "goal", "met");
    for (const Comparison& row : Rows()) {
        const auto ours = seconds.find(row.ours);
        const auto reference = seconds.find(row.reference);
        if (ours == seconds.end() || reference == seconds.end()) {
            continue;  // left out by a filter
        }
        const double ratio = reference->second / ours->second;
        char goal[16] = "-";
        const char* met = "-";
        if (row.goal > 0) {
            std::snprintf(goal, sizeof goal, ">=%.2fx", row.goal);
            met = ratio >= row.goal ? "yes" : "no";
            // The comparison adds 1 for a miss; skipped rows and rows without a goal never count.
            missed += ratio < row.goal;
        }
        std::printf("%-44s %12s %12s %7.2fx %8s %5s\n", row.label.c_str(),
                    FormatSeconds(ours->second).c_str(), FormatSeconds(reference->second).c_str(), ratio,
                    goal, met);
    }
    std::printf("ratio: the reference's time over ours (above 1: ours is faster)\n");
    return missed;
}
