#pragma once
// When the window loads its page again after the web view's process ended.
//
// A process that ended by accident (a fault of the engine, a kill) is
// replaced at once, so the window comes back with the library. A page that
// takes its process down again and again right after each start would
// otherwise have the window start processes without end; past a few starts
// in a short spell, the next start waits until the spell of the earliest of
// them has passed.
//
// Pure state over the times it is given; the caller loads the page.

#include <chrono>
#include <deque>

namespace pagora {

class ViewRestarts {
public:
    using Clock = std::chrono::steady_clock;
    // Starts allowed at once within one spell.
    static constexpr int kStartsPerSpell = 3;
    static constexpr std::chrono::seconds kSpell{60};

    // The web process ended at `now`: answers when its page is to load again
    // (`now` itself, or later), and counts that start.
    [[nodiscard]] Clock::time_point start_after_end(Clock::time_point now);

private:
    std::deque<Clock::time_point> m_starts;
};

}  // namespace pagora
