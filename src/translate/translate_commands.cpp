/*
 * Handlers for the translation commands, each reading its arguments from the request and passing
 * them to the model functions of translation_models. The TranslateState comes from the
 * application's managed states, so every handler of one application shares one list of loaded
 * models. Load, download and delete answer null on success, installed answers booleans, and texts
 * answers the translations.
 */
#include "translate/translate_commands.h"

#include "translate/greedy_decoding.h"
#include "translate/translation_models.h"

namespace pagora {

namespace {

TranslateState& translate_state(AppHandle& app) { return app.states().get<TranslateState>(); }

Reply translate_load(const Request& request, AppHandle& app) {
    PAGORA_TRY(auto args, Arguments::from(request));
    PAGORA_TRY(auto model, args.string("model"));
    PAGORA_CHECK(ensure_translation_model(app, translate_state(app), model));
    return Answer(AnswerJson(nullptr));
}

Reply translate_download(const Request& request, AppHandle& app) {
    PAGORA_TRY(auto args, Arguments::from(request));
    PAGORA_TRY(auto model, args.string("model"));
    PAGORA_CHECK(download_translation_model(app, model));
    return Answer(AnswerJson(nullptr));
}

Reply translate_installed(const Request& request, AppHandle&) {
    PAGORA_TRY(auto args, Arguments::from(request));
    PAGORA_TRY(auto models, args.strings("models"));
    AnswerJson answer = AnswerJson::array();
    // One boolean per requested id, in request order; an invalid id gives false rather than an
    // error.
    for (const std::string& model : models) answer.push_back(translation_model_installed(model));
    return Answer(std::move(answer));
}

Reply translate_delete(const Request& request, AppHandle& app) {
    PAGORA_TRY(auto args, Arguments::from(request));
    PAGORA_TRY(auto model, args.string("model"));
    PAGORA_CHECK(delete_translation_model(translate_state(app), model));
    return Answer(AnswerJson(nullptr));
}

Reply translate_texts(const Request& request, AppHandle& app) {
    PAGORA_TRY(auto args, Arguments::from(request));
    PAGORA_TRY(auto id, args.string("model"));
    PAGORA_TRY(auto texts, args.strings("texts"));
    PAGORA_TRY(auto prefix, args.optional_string("prefix"));
    TranslateState& state = translate_state(app);
    PAGORA_CHECK(ensure_translation_model(app, state, id));
    // The shared pointer keeps the model alive until this command returns, even if a later load
    // evicts it or a delete takes it out of the list.
    auto model = state.find(id);
    if (!model) {
        // Evicted by other loads since it was made sure of: load it once more.
        PAGORA_CHECK(ensure_translation_model(app, state, id));
        model = state.find(id);
    }
    // Still missing when the model left the list once more after the second load.
    if (!model) return fail("model not loaded");
    PAGORA_TRY(auto translations, translate_in_batches(state, *model, texts, prefix));
    return Answer(AnswerJson(std::move(translations)));
}

}  // namespace

// The asynchronous commands may fetch files, build sessions or translate; installed and delete
// only test or remove files and the list entry.
void register_translate_commands(CommandTable& table) {
    table.add_async("translate_load", translate_load);
    table.add_async("translate_download", translate_download);
    table.add_sync("translate_installed", translate_installed);
    table.add_sync("translate_delete", translate_delete);
    table.add_async("translate_texts", translate_texts);
}

}  // namespace pagora
