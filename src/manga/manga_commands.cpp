/*
 * Registers the three manga commands with their handlers. manga_installed only reports whether the
 * model files are present. manga_detect and manga_read read the grey page from the request, ensure
 * that the shared MangaState has its models, run inference and answer with JSON. manga_read also
 * parses the frames from the x-frames header.
 */
#include "manga/manga_commands.h"

#include "manga/manga_inference.h"
#include "manga/manga_json.h"
#include "manga/manga_models.h"
#include "manga/manga_request.h"

namespace pagora {

namespace {

Reply manga_installed(const Request&, AppHandle&) {
    PAGORA_TRY(bool installed, manga_models_installed());
    return Answer(AnswerJson(installed));
}

Reply manga_detect(const Request& request, AppHandle& app) {
    PAGORA_TRY(GrayImage image, read_gray_image(request));
    MangaState& state = app.states().get<MangaState>();
    PAGORA_CHECK(ensure_manga_models(app, state));
    PAGORA_TRY(std::vector<DetectedBlock> blocks, detect_blocks(state, image));
    return Answer(blocks_json(blocks));
}

Reply manga_read(const Request& request, AppHandle& app) {
    PAGORA_TRY(GrayImage image, read_gray_image(request));
    PAGORA_TRY(std::string header, header_string(request, "x-frames"));
    // The frames are parsed before the models are ensured, so a bad header is reported without
    // loading them.
    PAGORA_TRY(std::vector<RecognitionFrame> frames, parse_frames(header));
    MangaState& state = app.states().get<MangaState>();
    PAGORA_CHECK(ensure_manga_models(app, state));
    PAGORA_TRY(std::vector<RecognizedText> texts, recognize_frames(state, image, frames));
    return Answer(recognized_texts_json(texts));
}

}  // namespace

void register_manga_commands(CommandTable& table) {
    // Only the file check runs synchronously; the two model commands are added as asynchronous.
    table.add_sync("manga_installed", manga_installed);
    table.add_async("manga_detect", manga_detect);
    table.add_async("manga_read", manga_read);
}

}  // namespace pagora
