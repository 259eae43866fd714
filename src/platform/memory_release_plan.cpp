#include "platform/memory_release_plan.h"

namespace pagora {

void MemoryReleasePlan::book_closed(Clock::time_point now) {
    m_next = now + kAfterClose;
    m_quiet_pass_left = true;
}

bool MemoryReleasePlan::take_due(Clock::time_point now) {
    if (!m_next || now < *m_next) return false;
    if (m_quiet_pass_left) {
        m_next = now + kAfterQuiet;
        m_quiet_pass_left = false;
    } else {
        m_next.reset();
    }
    return true;
}

}  // namespace pagora
