/*
 * Checks whether the manga model files are on disk, fetches the ones a load needs, and builds the
 * detector, encoder, decoder and vocabulary into MangaState. ensure_manga_models takes the lock
 * only to see whether models are already loaded, and releases it for the fetches. It then hands
 * the bytes to load_manga_models, which builds every session and runs the vocabulary check outside
 * the lock. The lock is taken again only to store the finished set. DamagedFiles gathers each
 * failing check under the indices of the files involved, and settle gives the single result.
 */
#include "manga/manga_models.h"

#include <string_view>
#include <system_error>

#include "inference/damaged_files.h"
#include "inference/ort_env.h"
#include "manga/recognition_decoder.h"
#include "manga/vocabulary.h"

namespace pagora {

namespace {

// Indices into both the file array and the path array, in the order of MANGA_MODEL_FILES.
constexpr std::size_t kDetector = 0, kEncoder = 1, kDecoder = 2, kVocabulary = 3;

// The vocabulary must give a token to every score the decoder gives. A width
// the decoder leaves open is not checked here.
Status check_vocabulary_fits(const Session& decoder, const std::vector<std::string>& vocabulary) {
    auto shape = decoder.declared_output_shape("logits");
    // A missing shape, a rank-0 shape or an open last dimension (such as -1) leaves the width
    // unknown, so the check passes.
    if (!shape.ok() || shape->empty() || shape->back() <= 0) return {};
    const auto width = static_cast<std::size_t>(shape->back());
    if (vocabulary.size() == width) return {};
    return fail(std::string(MANGA_MODEL_FILES[kVocabulary].local_name) + " holds " +
                std::to_string(vocabulary.size()) + " tokens but the decoder scores " + std::to_string(width));
}

}  // namespace

Result<bool> manga_models_installed() {
    PAGORA_TRY(std::filesystem::path folder, manga_models_dir());
    for (const MangaModelFile& file : MANGA_MODEL_FILES) {
        // A filesystem error counts as the file being absent rather than failing the call.
        std::error_code error;
        if (!std::filesystem::is_regular_file(folder / file.local_name, error)) return false;
    }
    return true;
}

Status load_manga_models(MangaState& state, const std::array<ModelBytes, 4>& files,
                         const std::array<std::filesystem::path, 4>& paths) {
    PAGORA_CHECK(init_ort_env());
    // Each session is still tried after an earlier one fails, so one load can report several
    // damaged files at once.
    DamagedFiles damaged(paths);
    auto detector = damaged.check({kDetector}, session_from_bytes(files[kDetector]));
    auto encoder = damaged.check({kEncoder}, session_from_bytes(files[kEncoder]));
    auto decoder = damaged.check({kDecoder}, recognition_decoder(files[kDecoder]));
    const std::string_view vocabulary_file(reinterpret_cast<const char*>(files[kVocabulary].data()),
                                           files[kVocabulary].size());
    std::vector<std::string> vocabulary = parse_vocabulary(vocabulary_file);
    // Runs only when the decoder was built, since scores() needs its session. Naming both indices
    // ties the vocabulary's failure to the decoder's.
    if (decoder.ok()) damaged.check({kDecoder, kVocabulary}, check_vocabulary_fits(decoder->scores(), vocabulary));
    PAGORA_CHECK(damaged.settle());

    // Reached only after settle succeeded, so all three results hold values.
    MangaModels models{std::move(detector).value(), std::move(encoder).value(), std::move(decoder).value(),
                       std::move(vocabulary)};
    // The lock is held only for the store, so building sessions never delays a running inference.
    std::lock_guard lock(state.mutex);
    state.models = std::move(models);
    return {};
}

Status ensure_manga_models(AppHandle& app, MangaState& state, const std::array<MangaModelFile, 4>& table) {
    {
        std::lock_guard lock(state.mutex);
        // The lock is released before fetching, so other callers are not held up while files
        // download.
        if (state.models.has_value()) return {};
    }
    PAGORA_TRY(std::filesystem::path folder, manga_models_dir());
    std::array<ModelBytes, 4> files;
    std::array<std::filesystem::path, 4> paths;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const MangaModelFile& file = table[i];
        paths[i] = folder / file.local_name;
        // The first file that cannot be fetched ends the call before any later file is tried.
        PAGORA_TRY(files[i], fetch_model_file(app, model_hub_address(file.address), paths[i],
                                              DownloadOptions{.expected = file.expected}));
    }
    return load_manga_models(state, files, paths);
}

}  // namespace pagora
