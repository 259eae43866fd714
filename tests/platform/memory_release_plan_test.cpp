#include "platform/memory_release_plan.h"

#include <gtest/gtest.h>

#include <vector>

namespace pagora {
namespace {

using Clock = MemoryReleasePlan::Clock;
using Times = std::vector<long>;  // milliseconds from the start

Clock::time_point at(long ms) { return Clock::time_point{} + std::chrono::milliseconds(ms); }

long ms_of(Clock::time_point time) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(time - at(0)).count());
}

// Runs the plan as the main loop does: books close at the given times, and a
// timer wakes at each time the plan names. Returns when the releases ran.
Times releases_after(const Times& closes) {
    MemoryReleasePlan plan;
    Times released;
    auto close = closes.begin();
    for (;;) {
        const auto due = plan.next();
        if (close != closes.end() && (!due || at(*close) < *due)) {
            plan.book_closed(at(*close++));
            continue;
        }
        if (!due) return released;
        // A timer that wakes early finds nothing to do yet.
        EXPECT_FALSE(plan.take_due(*due - std::chrono::milliseconds(1)));
        if (plan.take_due(*due)) released.push_back(ms_of(*due));
    }
}

TEST(MemoryReleasePlan, ReleasesAMomentAfterACloseAndOnceMoreAfterAQuietSpell) {
    const struct {
        const char* what;
        Times closes;
        Times released;
    } cases[] = {
        {"no book closed", {}, {}},
        {"one book closed", {0}, {1000, 11000}},
        {"books closed one after another: one release after the last", {0, 400, 800}, {1800, 11800}},
        {"a close during the quiet spell starts over", {0, 5000}, {1000, 6000, 16000}},
        {"a close after both releases plans two more", {0, 20000}, {1000, 11000, 21000, 31000}},
    };
    for (const auto& c : cases) EXPECT_EQ(releases_after(c.closes), c.released) << c.what;
}

TEST(MemoryReleasePlan, HasNothingDueBeforeABookCloses) {
    MemoryReleasePlan plan;
    EXPECT_FALSE(plan.next());
    EXPECT_FALSE(plan.take_due(at(60000)));
}

}  // namespace
}  // namespace pagora
