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
// Pure state over the times it is given; the caller runs the releases.

#include <chrono>
#include <optional>

namespace pagora {

class MemoryReleasePlan {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kAfterClose{1000};
    static constexpr std::chrono::milliseconds kAfterQuiet{10000};

    // A book closed at `now`.
    void book_closed(Clock::time_point now);
    // When the next release is due; none when nothing is planned.
    [[nodiscard]] std::optional<Clock::time_point> next() const { return m_next; }
    // True when a release is due at `now`; the plan then moves on to the next
    // one, if any.
    [[nodiscard]] bool take_due(Clock::time_point now);

private:
    std::optional<Clock::time_point> m_next;
    bool m_quiet_pass_left = false;
};

}  // namespace pagora
