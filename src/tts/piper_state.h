#pragma once
// The loaded voices of the run.

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "inference/ort_session.h"
#include "tts/synthesis_inputs.h"

namespace pagora {

// One voice ready for synthesis: its session and what its description says.
// The sample rate and the espeak-ng voice are not kept; they are read from the
// description whenever the page asks for them.
struct LoadedVoice {
    std::string path;
    Session session;
    VoiceParameters parameters;
};

// At most two voices, the most recently loaded first, never two with one path.
// One mutex guards the list; a synthesis holds it for its whole run, so a
// delete or an insertion waits for a running synthesis.
class PiperState {
public:
    static constexpr std::size_t capacity = 2;

    bool contains(std::string_view path) const;

    // Puts the voice at the front, replacing a voice with the same path and
    // dropping (releasing) the oldest beyond the capacity.
    void insert(LoadedVoice voice);

    void remove(std::string_view path);

    // The paths of the loaded voices, newest first.
    std::vector<std::string> paths() const;

    // Runs work(voice) with the voice of this path, or work(nullptr) when it is
    // not loaded, holding the lock throughout.
    template <typename Work>
    auto with_voice(std::string_view path, Work&& work) {
        std::lock_guard lock(m_mutex);
        for (LoadedVoice& voice : m_voices) {
            if (voice.path == path) return std::forward<Work>(work)(&voice);
        }
        return std::forward<Work>(work)(static_cast<LoadedVoice*>(nullptr));
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LoadedVoice> m_voices;
};

}  // namespace pagora
