#pragma once
// When the web view's own process gives the memory it freed back to the
// system.
//
// A closed book is freed in two waves: its engine's threads, pages and
// drawings as the reader lets go of them, and its frame's document at the
// script engine's next full collection. The allocator keeps both in its
// per-thread arenas unless asked to return them, so the process grows from
// book to book. The plan releases a moment after a book closes, when the
// library has been drawn and the reader's last work is done, and once more
// after a quiet spell, when the collection has run. A close in between starts
// the plan over, so leafing through books costs one release, not one a book.
//
// Reading frees as it goes: every page turned leaves the images, drawings
// and script objects of pages gone far behind, which the engine collects
// only once its heap has grown a good deal and the allocator keeps. Once
// some tens of pages were turned, the plan releases when the reader has
// kept still for a moment; every turn puts that moment off, so a release
// never runs while pages turn, and reading costs one release per stretch of
// pages rather than one per turn.
//
// Pure state over the times it is given; the caller runs the releases.

#include <chrono>
#include <optional>

namespace pagora {

class MemoryReleasePlan {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kAfterClose{1000};
    static constexpr std::chrono::milliseconds kAfterQuiet{10000};
    // Turns since the last release before reading asks for one.
    static constexpr int kTurnsBeforeRelease = 20;
    // How long the reader keeps still before that release.
    static constexpr std::chrono::milliseconds kAfterStill{2000};

    // A book closed at `now`.
    void book_closed(Clock::time_point now);
    // A page turned at `now` in the open book.
    void page_turned(Clock::time_point now);
    // When the next release is due; none when nothing is planned.
    [[nodiscard]] std::optional<Clock::time_point> next() const;
    // True when a release is due at `now`; the plan then moves on to the next
    // one, if any.
    [[nodiscard]] bool take_due(Clock::time_point now);

private:
    std::optional<Clock::time_point> m_next;
    bool m_quiet_pass_left = false;
    std::optional<Clock::time_point> m_still;
    int m_turns = 0;
};

}  // namespace pagora
