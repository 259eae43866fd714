#include "platform/memory_release_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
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

// Runs the plan over page turns and book closes, each at its time, as the
// main loop does: returns when the releases ran, until `until`.
Times releases_while_reading(const Times& turns, const Times& closes, long until) {
    MemoryReleasePlan plan;
    Times released;
    std::vector<std::pair<long, bool>> events;  // time, is a close
    for (long t : turns) events.emplace_back(t, false);
    for (long t : closes) events.emplace_back(t, true);
    std::sort(events.begin(), events.end());
    auto event = events.begin();
    for (;;) {
        const auto due = plan.next();
        if (event != events.end() && (!due || at(event->first) < *due)) {
            if (event->second) plan.book_closed(at(event->first));
            else plan.page_turned(at(event->first));
            ++event;
            continue;
        }
        if (!due || *due > at(until)) return released;
        EXPECT_FALSE(plan.take_due(*due - std::chrono::milliseconds(1)));
        if (plan.take_due(*due)) released.push_back(ms_of(*due));
    }
}

// `count` turns, one every `every` milliseconds from `from`.
Times turns(long from, int count, long every) {
    Times times;
    for (int i = 0; i < count; ++i) times.push_back(from + i * every);
    return times;
}

Times joined(Times a, const Times& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MemoryReleasePlan, ReleasesWhileReadingOnlyOnceManyPagesTurnedAndTheReaderKeptStill) {
    const struct {
        const char* what;
        Times turns;
        Times closes;
        Times released;
    } cases[] = {
        {"a few turns release nothing", turns(0, 19, 500), {}, {}},
        {"the twentieth turn plans a release once the reader keeps still", turns(0, 20, 500), {}, {11500}},
        {"turns that go on put it off", turns(0, 40, 500), {}, {21500}},
        {"turns a second apart never meet a release", turns(0, 30, 1000), {}, {31000}},
        {"after a release, twenty more turns before the next", joined(turns(0, 20, 500), turns(20000, 25, 500)),
         {}, {11500, 34000}},
        {"a close releases and counts as the turns' release too", turns(0, 20, 100), {1950}, {2950, 12950}},
        {"turns after a close count from nothing", joined(turns(0, 10, 100), turns(5000, 15, 100)), {2000},
         {3000, 13000}},
    };
    for (const auto& c : cases) EXPECT_EQ(releases_while_reading(c.turns, c.closes, 100000), c.released) << c.what;
}

TEST(MemoryReleasePlan, HasNothingDueBeforeABookCloses) {
    MemoryReleasePlan plan;
    EXPECT_FALSE(plan.next());
    EXPECT_FALSE(plan.take_due(at(60000)));
}

}  // namespace
}  // namespace pagora
