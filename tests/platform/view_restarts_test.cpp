#include "platform/view_restarts.h"

#include <gtest/gtest.h>

#include <vector>

namespace pagora {
namespace {

using Clock = ViewRestarts::Clock;

Clock::time_point at(long seconds) { return Clock::time_point{} + std::chrono::seconds(seconds); }

long seconds_of(Clock::time_point time) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(time - at(0)).count());
}

// The process ends at each of `ends`, or, when its start was put off, as soon
// as it started; answers the starts.
std::vector<long> starts_after(const std::vector<long>& ends) {
    ViewRestarts restarts;
    std::vector<long> starts;
    long last_start = 0;
    for (const long end : ends) {
        last_start = seconds_of(restarts.start_after_end(at(std::max(end, last_start))));
        starts.push_back(last_start);
    }
    return starts;
}

TEST(ViewRestarts, StartsAtOnceAfterAnEndNowAndThen) {
    EXPECT_EQ(starts_after({5, 100, 400, 1000}), (std::vector<long>{5, 100, 400, 1000}));
    EXPECT_EQ(starts_after({0, 1, 2}), (std::vector<long>{0, 1, 2}));
}

TEST(ViewRestarts, PutsOffStartsPastAFewInOneSpell) {
    // Ending right after every start: three at once, then one a spell later
    // than the start it replaces in the count.
    EXPECT_EQ(starts_after({0, 1, 2, 3, 4, 5, 6}), (std::vector<long>{0, 1, 2, 60, 61, 62, 120}));
    // An end once the spell passed starts at once again.
    EXPECT_EQ(starts_after({0, 1, 2, 70}), (std::vector<long>{0, 1, 2, 70}));
    EXPECT_EQ(starts_after({0, 1, 2, 61}), (std::vector<long>{0, 1, 2, 61}));
}

}  // namespace
}  // namespace pagora
