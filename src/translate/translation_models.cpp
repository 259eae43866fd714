#include "translate/translation_models.h"

#include <filesystem>
#include <future>

#include "common/json_document.h"
#include "inference/damaged_files.h"
#include "inference/ort_env.h"
#include "inference/graph_editing/shared_weights.h"
#include "platform/file_mapping.h"
#include "platform/unicode_library.h"
#include "translate/model_config.h"

namespace pagora {

namespace {

constexpr std::size_t kEncoder = 0, kDecoder = 1, kTokenizer = 2, kConfig = 3;

// Initializers at least this large are read in place from a mapped model
// file; smaller ones (biases, norms, shapes) are copied by the runtime.
constexpr std::size_t kMappedWeightBytes = 64 * 1024;

// The model file mapped for reading, or null when there is no path or it
// cannot be mapped (the bytes already read are used as they are then).
std::shared_ptr<const FileMapping> map_model_file(const std::array<std::filesystem::path, 4>& paths,
                                                  std::size_t index) {
    if (paths[index].empty()) return nullptr;
    auto mapped = FileMapping::open(paths[index]);
    if (!mapped.ok() || mapped->bytes().empty()) return nullptr;
    return std::make_shared<const FileMapping>(std::move(mapped).value());
}

Result<Session> encoder_session(const ModelBytes& bytes, std::shared_ptr<const FileMapping> file) {
    if (file) return session_from_file(std::move(file), kMappedWeightBytes);
    return session_from_bytes(bytes);
}

Result<DecoderSessions> decoder_session_pair(const ModelBytes& bytes, std::shared_ptr<const FileMapping> file) {
    if (file) return decoder_sessions(std::move(file));
    return decoder_sessions(bytes);
}

Result<ModelConfig> read_config(const ModelBytes& bytes) {
    PAGORA_TRY(const nlohmann::json document, parse_json_document(bytes, "config.json"));
    ModelConfig config = read_model_config(document);
    PAGORA_CHECK(check_model_config(config));
    return config;
}

// The document is parsed once: the patch and the tokenizer work on it.
Result<Tokenizer> read_tokenizer(const ModelBytes& bytes) {
    PAGORA_TRY(nlohmann::json document, parse_json_document(bytes, "tokenizer.json"));
    patch_tokenizer_normalizer(document);
    return Tokenizer::from_document(document);
}

std::array<std::filesystem::path, 4> translation_file_paths(const std::filesystem::path& folder) {
    std::array<std::filesystem::path, 4> paths;
    for (std::size_t i = 0; i < TRANSLATION_MODEL_FILES.size(); ++i) paths[i] = folder / TRANSLATION_MODEL_FILES[i];
    return paths;
}

Result<std::array<ModelBytes, 4>> fetch_translation_files(AppHandle& app, std::string_view id,
                                                          const std::array<std::filesystem::path, 4>& paths) {
    std::array<ModelBytes, 4> files;
    for (std::size_t i = 0; i < TRANSLATION_MODEL_FILES.size(); ++i) {
        PAGORA_TRY(files[i], fetch_model_file(app, translation_file_address(id, TRANSLATION_MODEL_FILES[i]), paths[i]));
    }
    return files;
}

}  // namespace

Status ensure_translation_model(AppHandle& app, TranslateState& state, std::string_view id) {
    PAGORA_CHECK(check_translation_model_id(id));
    if (state.find(id)) return {};
    // Without the Unicode tables no model can be loaded: nothing is fetched.
    PAGORA_CHECK(unicode::library_status());
    PAGORA_TRY(auto folder, translation_model_dir(id));
    const auto paths = translation_file_paths(folder);
    PAGORA_TRY(auto files, fetch_translation_files(app, id, paths));
    return load_translation_model(state, id, files, paths);
}

Status load_translation_model(TranslateState& state, std::string_view id, const std::array<ModelBytes, 4>& files,
                              const std::array<std::filesystem::path, 4>& paths) {
    // Checked first, so that a tokenizer refused for want of the tables does
    // not count its file as damaged.
    PAGORA_CHECK(unicode::library_status());
    PAGORA_CHECK(init_ort_env());
    // The model files on disk are mapped rather than used from the bytes read:
    // their weights are then read in place, and the pages the runtime only
    // read to pack them go back to the system once the sessions are built.
    // The encoder's session is built while the decoder's are, and the
    // tokenizer is read meanwhile: each build is mostly the work of one
    // thread.
    auto encoder_build = std::async(std::launch::async, [&files, file = map_model_file(paths, kEncoder)]() mutable {
        return encoder_session(files[kEncoder], std::move(file));
    });
    auto decoder_build = std::async(std::launch::async, [&files, file = map_model_file(paths, kDecoder)]() mutable {
        return decoder_session_pair(files[kDecoder], std::move(file));
    });
    Result<ModelConfig> config_read = read_config(files[kConfig]);
    Result<Tokenizer> tokenizer_read = read_tokenizer(files[kTokenizer]);
    // Checked in the order of a load step by step, so that the first failure
    // is the one such a load would meet first.
    DamagedFiles damaged(paths);
    auto read = damaged.check({kConfig}, std::move(config_read));
    auto encoder = damaged.check({kEncoder}, encoder_build.get());
    auto decoder = damaged.check({kDecoder}, decoder_build.get());
    auto tokenizer = damaged.check({kTokenizer}, std::move(tokenizer_read));
    PAGORA_CHECK(damaged.settle());
    const ModelConfig& config = *read;

    auto model = std::make_shared<TranslationModel>(TranslationModel{
        .id = std::string(id),
        .tokenizer = std::move(tokenizer).value(),
        .encoder = std::move(encoder).value(),
        .decoder = std::move(decoder).value(),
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
    PAGORA_CHECK(fetch_translation_files(app, id, translation_file_paths(folder)));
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
