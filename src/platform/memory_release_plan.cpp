/*
 * Keeps two independent deadlines: one set by closing a book and one pushed ahead by page turns.
 * next() gives the earlier of the two, and take_due() consumes whichever is due. A due close
 * deadline plans one more release after a quiet spell.
 */
#include "platform/memory_release_plan.h"

#include <algorithm>

namespace pagora {

void MemoryReleasePlan::book_closed(Clock::time_point now) {
    m_next = now + kAfterClose;
    m_quiet_pass_left = true;
}

void MemoryReleasePlan::page_turned(Clock::time_point now) {
    m_turns += 1;
    // From the twentieth turn since the last release, each turn moves the still deadline
    // kAfterStill ahead. For example, turn 20 at t sets t+2s, and turn 21 at t+1s moves it to
    // t+3s.
    if (m_turns >= kTurnsBeforeRelease) m_still = now + kAfterStill;
}

std::optional<MemoryReleasePlan::Clock::time_point> MemoryReleasePlan::next() const {
    if (m_next && m_still) return std::min(*m_next, *m_still);
    return m_next ? m_next : m_still;
}

bool MemoryReleasePlan::take_due(Clock::time_point now) {
    const bool closing = m_next && now >= *m_next;
    if (!closing && !(m_still && now >= *m_still)) return false;
    // Any release takes what the turns before it left.
    m_still.reset();
    m_turns = 0;
    // A due close deadline is followed by one quiet pass; when that pass comes due, the close
    // deadline ends.
    if (!closing) return true;
    if (m_quiet_pass_left) {
        m_next = now + kAfterQuiet;
        m_quiet_pass_left = false;
    } else {
        m_next.reset();
    }
    return true;
}

}  // namespace pagora
