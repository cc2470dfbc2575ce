// The moments of the interruption tests follow the runs they interrupt: one slow run does
// not push them past the others, and a change of pace is taken up within a few dozen.
#include "tests/support/InterruptionMoments.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace testkit {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

TEST(InterruptionMoments, FollowTheTypicalRunNotTheSlowestOne) {
    // The third run waited for the disk.
    const std::vector<milliseconds> durations = {milliseconds(4), milliseconds(5), milliseconds(400),
                                                 milliseconds(4), milliseconds(6)};
    std::size_t measured = 0;
    InterruptionMoments moments([&]() -> nanoseconds { return durations[measured++ % durations.size()]; });

    EXPECT_EQ(moments.Span(), std::chrono::microseconds(7500));
    for (int moment = 0; moment < 100; ++moment) {
        EXPECT_LE(moments.Next(), moments.Span());
    }
}

TEST(InterruptionMoments, TakeUpAChangeOfPace) {
    // Other tests beside this one finish: runs get ten times faster.
    std::size_t measured = 0;
    InterruptionMoments moments([&]() -> nanoseconds { return milliseconds(measured++ < 5 ? 50 : 5); });
    ASSERT_EQ(moments.Span(), milliseconds(75));

    for (int moment = 0; moment < 100; ++moment) {
        moments.Next();
    }
    EXPECT_EQ(moments.Span(), std::chrono::microseconds(7500));
}

}  // namespace
}  // namespace testkit
