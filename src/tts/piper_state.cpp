/*
 * Keeps at most two loaded voices in a list under one mutex, newest first. Entries taken out are
 * moved to a local vector that is destroyed after the lock is released.
 */
#include "tts/piper_state.h"

#include <algorithm>

namespace pagora {

bool PiperState::contains(std::string_view path) const {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_voices.begin(), m_voices.end(), [&](const LoadedVoice& v) { return v.path == path; });
}

void PiperState::insert(LoadedVoice voice) {
    std::vector<LoadedVoice> dropped;
    {
        std::lock_guard lock(m_mutex);
        auto same = std::find_if(m_voices.begin(), m_voices.end(), [&](const LoadedVoice& v) { return v.path == voice.path; });
        if (same != m_voices.end()) {
            dropped.push_back(std::move(*same));
            m_voices.erase(same);
        }
        m_voices.insert(m_voices.begin(), std::move(voice));
        // Example: [A, B] plus C gives [C, A] with B dropped, and plus B gives [B, A].
        while (m_voices.size() > capacity) {
            dropped.push_back(std::move(m_voices.back()));
            m_voices.pop_back();
        }
    }
    // The dropped sessions are released here, after the lock.
}

void PiperState::remove(std::string_view path) {
    // Declared before the lock so that it is destroyed after the lock: the removed voice's session
    // is released outside the mutex.
    std::vector<LoadedVoice> dropped;
    std::lock_guard lock(m_mutex);
    auto same = std::find_if(m_voices.begin(), m_voices.end(), [&](const LoadedVoice& v) { return v.path == path; });
    if (same == m_voices.end()) return;
    dropped.push_back(std::move(*same));
    m_voices.erase(same);
}

std::vector<std::string> PiperState::paths() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> out;
    for (const LoadedVoice& voice : m_voices) out.push_back(voice.path);
    return out;
}

}  // namespace pagora
