#include "translate/translation_models.h"

#include <filesystem>

#include "inference/ort_env.h"
#include "translate/model_config.h"

namespace pagora {

namespace {

Result<nlohmann::json> parse_json(const ModelBytes& bytes) {
    try {
        return nlohmann::json::parse(bytes.begin(), bytes.end());
    } catch (const nlohmann::json::exception& error) {
        return fail(error.what());
    }
}

Result<std::array<ModelBytes, 4>> fetch_translation_files(AppHandle& app, std::string_view id) {
    PAGORA_TRY(auto folder, translation_model_dir(id));
    std::array<ModelBytes, 4> files;
    for (std::size_t i = 0; i < TRANSLATION_MODEL_FILES.size(); ++i) {
        const std::string_view file = TRANSLATION_MODEL_FILES[i];
        PAGORA_TRY(files[i], fetch_model_file(app, translation_file_address(id, file), folder / file));
    }
    return files;
}

}  // namespace

Status ensure_translation_model(AppHandle& app, TranslateState& state, std::string_view id) {
    PAGORA_CHECK(check_translation_model_id(id));
    if (state.find(id)) return {};
    PAGORA_TRY(auto files, fetch_translation_files(app, id));
    return load_translation_model(state, id, files);
}

Status load_translation_model(TranslateState& state, std::string_view id, const std::array<ModelBytes, 4>& files) {
    PAGORA_CHECK(init_ort_env());
    PAGORA_TRY(nlohmann::json config_json, parse_json(files[3]));
    const ModelConfig config = read_model_config(config_json);
    if (config.decoder_attention_heads == 0) return fail("invalid config.json: decoder_attention_heads is 0");

    PAGORA_TRY(Session encoder, session_from_bytes(files[0]));
    PAGORA_TRY(DecoderSessions decoder, decoder_sessions(files[1]));

    PAGORA_TRY(nlohmann::json tokenizer_json, parse_json(files[2]));
    patch_tokenizer_normalizer(tokenizer_json);
    PAGORA_TRY(Tokenizer tokenizer, Tokenizer::from_json(tokenizer_json.dump()));

    auto model = std::make_shared<TranslationModel>(TranslationModel{
        .id = std::string(id),
        .tokenizer = std::move(tokenizer),
        .encoder = std::move(encoder),
        .decoder = std::move(decoder),
        .decoder_start_token_id = config.decoder_start_token_id,
        .eos_token_id = config.eos_token_id,
        .pad_token_id = config.pad_token_id,
        .decoder_layers = config.decoder_layers,
        .decoder_attention_heads = config.decoder_attention_heads,
        .head_size = config.d_model / config.decoder_attention_heads,
        .max_positions = config.max_position_embeddings,
    });
    state.insert(std::move(model));
    return {};
}

Status download_translation_model(AppHandle& app, std::string_view id) {
    PAGORA_CHECK(check_translation_model_id(id));
    PAGORA_TRY(auto folder, translation_model_dir(id));
    PAGORA_CHECK(fetch_translation_files(app, id));
    std::error_code ignored;
    std::filesystem::remove(folder / "onnx/decoder_model_quantized.onnx", ignored);
    return {};
}

bool translation_model_installed(std::string_view id) {
    if (!check_translation_model_id(id).ok()) return false;
    auto folder = translation_model_dir(id);
    if (!folder.ok()) return false;
    for (std::string_view file : TRANSLATION_MODEL_FILES) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(*folder / file, error)) return false;
    }
    return true;
}

Status delete_translation_model(TranslateState& state, std::string_view id) {
    PAGORA_CHECK(check_translation_model_id(id));
    state.remove(id);
    PAGORA_TRY(auto folder, translation_model_dir(id));
    std::error_code error;
    if (!std::filesystem::exists(folder, error)) return {};
    std::filesystem::remove_all(folder, error);
    if (error) return fail(error.message());
    return {};
}

}  // namespace pagora
