#pragma once
// Fetching, loading, checking and removing Opus-MT translation models.
//
// A model lives in translation_model_dir(id) as the four files of
// TRANSLATION_MODEL_FILES; loaded models are kept in TranslateState.

#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "commands/command_context.h"
#include "common/result.h"
#include "inference/model_store.h"
#include "translate/translate_state.h"

namespace pagora {

// Makes sure the model is loaded: returns at once when the state holds it
// (nothing is read from disk), otherwise fetches its four files (downloading
// the missing ones, with progress events) and loads them. Texts: "invalid
// model", the data folder's, fetch_model_file's, the load's; without the
// system's Unicode tables unicode::library_status's text before anything is
// fetched. Runs on a task of the asynchronous runtime; the state's list lock
// is held only briefly.
Status ensure_translation_model(AppHandle& app, TranslateState& state, std::string_view id);

// Builds a model from the bytes of its four files (in TRANSLATION_MODEL_FILES
// order) and puts it first in the state. Texts: the runtime's,
// parse_json_document's for config.json or tokenizer.json ("config.json is
// damaged: it is not valid JSON at line 4, column 3."), the tokenizer's, or check_model_config's. Every file that
// fails to load or parse is deleted from `paths` (empty: nothing is deleted),
// so that the next ensure downloads it again; a failed load leaves the state
// unchanged. The encoder and decoder files named in `paths` are mapped and
// their sessions built from the mappings, so that their weights are read in
// place from the files (the bytes given stand in where a file cannot be
// mapped). Blocking work; sessions are built without any lock.
Status load_translation_model(TranslateState& state, std::string_view id, const std::array<ModelBytes, 4>& files,
                              const std::array<std::filesystem::path, 4>& paths = {});

// Fetches the four files without loading them, then removes the decoder file
// of an older layout (onnx/decoder_model_quantized.onnx) if present.
Status download_translation_model(AppHandle& app, std::string_view id);

// True when the id is valid and its four files exist as regular files.
bool translation_model_installed(std::string_view id);

// Unloads the model and removes its folder, if any. Never waits for a running
// translation: the run keeps its own reference to the model.
Status delete_translation_model(TranslateState& state, std::string_view id);

}  // namespace pagora
