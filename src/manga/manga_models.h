#pragma once
// The four manga model files on disk (in manga_models_dir), and loading them
// into MangaState.

#include <array>
#include <filesystem>

#include "commands/command_context.h"
#include "common/result.h"
#include "inference/model_store.h"
#include "manga/manga_state.h"

namespace pagora {

// True when all four files of MANGA_MODEL_FILES are regular files in the
// manga model folder (tested in table order, stopping at the first missing).
Result<bool> manga_models_installed();

// Builds the detector, encoder and decoder sessions from files 0 to 2 and the
// vocabulary from file 3, then stores them (replacing models already there).
// The sessions are built without the lock. Fails with the runtime's text, or
// "manga-ocr-vocab.txt holds <n> tokens but the decoder scores <m>" when the
// vocabulary does not fit the decoder's declared logits width; the state is
// left as it was. Every file that failed is deleted from `paths` (empty:
// nothing is deleted), the vocabulary together with the decoder it does not
// fit, so that the next ensure downloads them again.
Status load_manga_models(MangaState& state, const std::array<ModelBytes, 4>& files,
                         const std::array<std::filesystem::path, 4>& paths = {});

// Makes sure the state holds the models: when it does not, fetches the four
// files of `table` in order (from disk, or downloaded with progress events and
// checked against their published size and digest) and loads them. Fails with
// the first failing fetch's or load's text. Runs on the pool for blocking work.
Status ensure_manga_models(AppHandle& app, MangaState& state,
                           const std::array<MangaModelFile, 4>& table = MANGA_MODEL_FILES);

}  // namespace pagora
