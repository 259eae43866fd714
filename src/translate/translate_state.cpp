/*
 * Keeps the list of loaded models behind a mutex, newest first. Insertion and removal move the
 * models they take out into a local vector or to the caller, so their sessions are released after
 * the lock is let go.
 */
#include "translate/translate_state.h"

#include <algorithm>

namespace pagora {

std::shared_ptr<TranslationModel> TranslateState::find(std::string_view id) const {
    std::lock_guard lock(m_mutex);
    for (const auto& model : m_models) {
        if (model->id == id) return model;
    }
    return nullptr;
}

void TranslateState::insert(std::shared_ptr<TranslationModel> model) {
    std::vector<std::shared_ptr<TranslationModel>> dropped;
    {
        std::lock_guard lock(m_mutex);
        for (auto& entry : m_models) {
            if (entry->id == model->id) dropped.push_back(std::move(entry));
        }
        // Entries moved into `dropped` are left null, and erasing them closes the gaps before the
        // new model goes first. Example: [A, B, C] plus B gives [B, A, C], and plus D gives [D, A,
        // B] with C dropped.
        std::erase(m_models, nullptr);
        m_models.insert(m_models.begin(), std::move(model));
        while (m_models.size() > MAX_LOADED_MODELS) {
            dropped.push_back(std::move(m_models.back()));
            m_models.pop_back();
        }
    }
    // The dropped models' sessions are released here, outside the lock.
}

std::shared_ptr<TranslationModel> TranslateState::remove(std::string_view id) {
    std::lock_guard lock(m_mutex);
    std::shared_ptr<TranslationModel> removed;
    for (auto& entry : m_models) {
        if (entry->id == id) removed = std::move(entry);
    }
    std::erase(m_models, nullptr);
    return removed;
}

std::vector<std::string> TranslateState::loaded_ids() const {
    std::lock_guard lock(m_mutex);
    std::vector<std::string> ids;
    for (const auto& model : m_models) ids.push_back(model->id);
    return ids;
}

}  // namespace pagora
