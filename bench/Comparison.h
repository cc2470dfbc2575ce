// The pairs of the benchmark program: one of our benchmarks beside the reference doing the
// same work, the speed-up we aim for, and the closing table that holds each against its goal.
#pragma once

#include <map>
#include <string>

#include <benchmark/benchmark.h>

/// One row of the closing table. The ratio is the reference's time over ours, so above 1
/// means that ours is faster; `goal` is the least ratio we accept, 0 for a row shown only.
struct Comparison {
    std::string label;
    std::string ours;
    std::string reference;
    double goal;
};

/// Adds a row to the closing table; returns a value so that a file can register its rows
/// in the initialiser of a static.
int AddComparison(const Comparison& row);

/// The console output of Google Benchmark that also keeps every run's real time per
/// iteration, in seconds, by benchmark name.
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    const std::map<std::string, double>& Seconds() const { return seconds_; }

private:
    std::map<std::string, double> seconds_;
};

/// Prints the table of every registered row measured in this run; returns the number of
/// rows whose goal was missed.
int PrintComparisons(const std::map<std::string, double>& seconds);
