#include "tests/support/InterruptionMoments.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>
#include <vector>

namespace testkit {
namespace {

// How many measured runs the span remembers (an odd number, for the median), and how many
// moments pass between two measurements: few enough that a change of load is followed
// within a few dozen runs.
const std::size_t cRememberedRuns = 5;
const int cMomentsPerMeasurement = 16;

}  // namespace

InterruptionMoments::InterruptionMoments(std::function<std::chrono::nanoseconds()> undisturbedRun)
    : undisturbedRun_(std::move(undisturbedRun)), seed_(std::random_device()()), random_(seed_) {
    while (durations_.size() < cRememberedRuns) {
        Measure();
    }
    untilMeasured_ = cMomentsPerMeasurement;
}

void InterruptionMoments::Measure() {
    durations_.push_back(undisturbedRun_());
    if (durations_.back() <= std::chrono::nanoseconds::zero()) {
        throw std::logic_error("an undisturbed run must take some time");
    }
    if (durations_.size() > cRememberedRuns) {
        durations_.pop_front();
    }
}

std::chrono::nanoseconds InterruptionMoments::Span() const {
    std::vector<std::chrono::nanoseconds> sorted(durations_.begin(), durations_.end());
    const auto median = sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2);
    std::nth_element(sorted.begin(), median, sorted.end());
    return *median * 3 / 2;
}

std::chrono::nanoseconds InterruptionMoments::Next() {
    if (--untilMeasured_ == 0) {
        Measure();
        untilMeasured_ = cMomentsPerMeasurement;
    }
    std::uniform_int_distribution<std::chrono::nanoseconds::rep> moment(0, Span().count());
    return std::chrono::nanoseconds(moment(random_));
}

std::function<std::chrono::nanoseconds()> UndisturbedUpdate(const Sandbox& sandbox, std::string program,
                                                            std::string list, std::string original) {
    return [&sandbox, program = std::move(program), list = std::move(list), original = std::move(original)] {
        sandbox.Write(list, original);
        const auto started = std::chrono::steady_clock::now();
        const RunResult result = sandbox.Run(program, {"update"});
        const auto took = std::chrono::steady_clock::now() - started;
        if (result.status != 0) {
            throw std::runtime_error("an undisturbed update ended with " + std::to_string(result.status) +
                                     ": " + result.err);
        }
        return std::chrono::duration_cast<std::chrono::nanoseconds>(took);
    };
}

}  // namespace testkit
