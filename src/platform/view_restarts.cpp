#include "platform/view_restarts.h"

#include <algorithm>

namespace pagora {

ViewRestarts::Clock::time_point ViewRestarts::start_after_end(Clock::time_point now) {
    while (!m_starts.empty() && m_starts.front() + kSpell <= now) m_starts.pop_front();
    Clock::time_point start = now;
    if (static_cast<int>(m_starts.size()) >= kStartsPerSpell) {
        // The earliest start still counted leaves the spell at this moment.
        start = std::max(now, m_starts[m_starts.size() - kStartsPerSpell] + kSpell);
    }
    m_starts.push_back(start);
    return start;
}

}  // namespace pagora
