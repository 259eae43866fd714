#include "manga/manga_models.h"

#include <string_view>
#include <system_error>

#include "inference/ort_env.h"
#include "manga/recognition_decoder.h"
#include "manga/vocabulary.h"

namespace pagora {

Result<bool> manga_models_installed() {
    PAGORA_TRY(std::filesystem::path folder, manga_models_dir());
    for (const MangaModelFile& file : MANGA_MODEL_FILES) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(folder / file.local_name, error)) return false;
    }
    return true;
}

Status load_manga_models(MangaState& state, const std::array<ModelBytes, 4>& files) {
    PAGORA_CHECK(init_ort_env());
    PAGORA_TRY(Session detector, session_from_bytes(files[0]));
    PAGORA_TRY(Session encoder, session_from_bytes(files[1]));
    PAGORA_TRY(RecognitionDecoder decoder, recognition_decoder(files[2]));
    const std::string_view vocabulary_file(reinterpret_cast<const char*>(files[3].data()), files[3].size());
    MangaModels models{std::move(detector), std::move(encoder), std::move(decoder),
                       parse_vocabulary(vocabulary_file)};
    std::lock_guard lock(state.mutex);
    state.models = std::move(models);
    return {};
}

Status ensure_manga_models(AppHandle& app, MangaState& state) {
    {
        std::lock_guard lock(state.mutex);
        if (state.models.has_value()) return {};
    }
    PAGORA_TRY(std::filesystem::path folder, manga_models_dir());
    std::array<ModelBytes, 4> files;
    for (std::size_t i = 0; i < MANGA_MODEL_FILES.size(); ++i) {
        const MangaModelFile& file = MANGA_MODEL_FILES[i];
        PAGORA_TRY(files[i], fetch_model_file(app, model_hub_address(file.address), folder / file.local_name));
    }
    return load_manga_models(state, files);
}

}  // namespace pagora
