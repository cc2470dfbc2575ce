#pragma once
// Random moments within a run of the tool, for the tests that interrupt runs. The span the
// moments fall in follows the machine: it is the longest of the last few undisturbed runs,
// measured at the start and again every few moments, so that load which comes or goes while
// the test runs (other tests beside it) still puts the moments inside a run, up to its end.

#include <chrono>
#include <deque>
#include <functional>
#include <random>
#include <string>

#include "tests/support/Sandbox.h"

namespace testkit {

class InterruptionMoments {
public:
    /// `undisturbedRun` runs the tool to its end and returns how long the run took.
    explicit InterruptionMoments(std::function<std::chrono::nanoseconds()> undisturbedRun);

    /// The next moment, counted from the start of a run.
    std::chrono::nanoseconds Next();

    /// The seed of the moments, for the message of a failing test.
    unsigned Seed() const { return seed_; }

    /// The span the moments fall in now.
    std::chrono::nanoseconds Span() const;

private:
    void Measure();

    std::function<std::chrono::nanoseconds()> undisturbedRun_;
    std::deque<std::chrono::nanoseconds> durations_;
    unsigned seed_;
    std::mt19937 random_;
    int untilMeasured_ = 0;
};

/// The undisturbed run of the tests that interrupt updates: `list` in the sandbox given the
/// bytes `original`, then `program update` to its end, which must succeed.
std::function<std::chrono::nanoseconds()> UndisturbedUpdate(const Sandbox& sandbox, std::string program,
                                                            std::string list, std::string original);

}  // namespace testkit
