#pragma once
// Model files: their folders in the data folder, the model-hub addresses they
// come from, and fetch_model_file, the one place that downloads them.
//
// Model-hub settings. The addresses below are compiled in. For tests, the
// environment variable PAGORA_MODEL_HUB replaces the hub's own address
// ("https://huggingface.co/") at the start of every compiled address, e.g.
// PAGORA_MODEL_HUB=http://127.0.0.1:8123/. While it is set, plain HTTP is
// allowed, but only to loopback addresses: every connection a download makes
// (redirects included) must go to 127.0.0.0/8 or ::1. Without it, downloads
// and their redirects use HTTPS only, with the certificate and host name
// verified.

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "commands/command_context.h"
#include "common/result.h"

namespace pagora {

using ModelBytes = std::vector<std::uint8_t>;

// The hub's own address, which PAGORA_MODEL_HUB replaces.
inline constexpr std::string_view MODEL_HUB = "https://huggingface.co/";
// Account of the translation models: "{base}{model id}/resolve/main/{file}".
// It publishes the ONNX exports of the Opus-MT models, with all four files of
// every model id the routing asks for, under the original repository names.
inline constexpr std::string_view TRANSLATION_HUB_BASE = "https://huggingface.co/Xenova/";
// Files of the voice repository: "{base}{voice path}.onnx" and so on.
inline constexpr std::string_view PIPER_HUB_BASE = "https://huggingface.co/rhasspy/piper-voices/resolve/main/";

// The four files of a translation model, relative to its folder both locally
// and on the hub, in the order they are always used.
inline constexpr std::array<std::string_view, 4> TRANSLATION_MODEL_FILES = {
    "onnx/encoder_model_quantized.onnx",
    "onnx/decoder_model_merged_quantized.onnx",
    "tokenizer.json",
    "config.json",
};

// What a downloaded file must be: its published size and SHA-256 digest.
struct ExpectedFile {
    std::uint64_t size = 0;
    std::string_view sha256;  // 64 lower-case hexadecimal digits
};

struct MangaModelFile {
    std::string_view local_name;  // name in manga_models_dir()
    std::string_view address;     // compiled-in download address
    // Checked after a download, before the file is stored; none for a file
    // whose publisher gives no digest.
    std::optional<ExpectedFile> expected;
};

// The four manga files (detector, recogniser encoder and decoder, vocabulary).
// The recogniser's three files come from one repository, which keeps its
// models at the root (no onnx/ folder, no quantized copies).
inline constexpr std::array<MangaModelFile, 4> MANGA_MODEL_FILES = {{
    {"ch_PP-OCRv4_det_infer.onnx",
     "https://huggingface.co/SWHL/RapidOCR/resolve/main/PP-OCRv4/ch_PP-OCRv4_det_infer.onnx", std::nullopt},
    {"manga-ocr-encoder.onnx", "https://huggingface.co/l0wgear/manga-ocr-2025-onnx/resolve/main/encoder_model.onnx",
     ExpectedFile{22'356'885, "f87668ae0f62d6f032dac6b213e8c0fea84cd15895ac8cab624cc9a2f49d4a27"}},
    {"manga-ocr-decoder.onnx", "https://huggingface.co/l0wgear/manga-ocr-2025-onnx/resolve/main/decoder_model.onnx",
     ExpectedFile{118'053'454, "6b1fb216d542c4b2a4fa5b9d7ae3522081eb85fb959d2cecd28055af956a8a5e"}},
    {"manga-ocr-vocab.txt", "https://huggingface.co/l0wgear/manga-ocr-2025-onnx/resolve/main/vocab.txt",
     ExpectedFile{24'072, "344fbb6b8bf18c57839e924e2c9365434697e0227fac00b88bb4899b78aa594d"}},
}};

// A compiled-in address with the PAGORA_MODEL_HUB replacement applied.
std::string model_hub_address(std::string_view compiled_address);
// The effective bases and addresses (with the replacement applied).
std::string translation_hub_base();
std::string piper_hub_base();
// "{translation_hub_base()}{id}/resolve/main/{file}".
std::string translation_file_address(std::string_view model_id, std::string_view file);

// The payload of the event "model-progress": {file, loaded, total}.
struct ModelProgress {
    std::string file;          // last "/"-separated segment of the download address
    std::uint64_t loaded = 0;  // body bytes received so far
    std::uint64_t total = 0;   // announced body length, 0 when none was announced
};
nlohmann::json to_json(const ModelProgress& progress);

// Bytes between two progress events: an event is sent when strictly more than
// this arrived since the last one.
inline constexpr std::uint64_t PROGRESS_STEP = 524'288;

// The progress rule over the pieces of one body, as they arrive.
class ProgressMeter {
public:
    ProgressMeter(std::string file, std::uint64_t total) : m_file(std::move(file)), m_total(total) {}
    // Counts one piece; the event to send now, if any: when loaded - last
    // event's loaded > PROGRESS_STEP, or loaded == total.
    std::optional<ModelProgress> add(std::uint64_t piece_size);
    std::uint64_t loaded() const { return m_loaded; }

private:
    std::string m_file;
    std::uint64_t m_total;
    std::uint64_t m_loaded = 0;
    std::uint64_t m_last = 0;
};

// The last "/"-separated segment of an address (the whole address without "/").
std::string_view download_file_name(std::string_view address);

// Downloads larger than this are refused, before anything is allocated when
// their length is announced: "download too large: <n> bytes".
inline constexpr std::uint64_t MAX_DOWNLOAD_BYTES = 2ull << 30;

// A download that receives no bytes for this long is given up.
inline constexpr std::chrono::seconds DOWNLOAD_STALL_LIMIT{60};

struct DownloadOptions {
    std::chrono::seconds stall_limit = DOWNLOAD_STALL_LIMIT;
    // When set, a download of another size or digest is not stored.
    std::optional<ExpectedFile> expected;
    // Bodies larger than this are refused.
    std::uint64_t max_bytes = MAX_DOWNLOAD_BYTES;
};

// One model file's bytes: read from `local_path` when it can be read (no
// request, no event), otherwise downloaded from `address` with one GET
// (900 s in all, redirects followed), reporting "model-progress" events
// through `app`. The body goes into a temporary file beside `local_path` as
// it arrives (its folders are created) and never whole into memory; the
// temporary file replaces `local_path` once the body is whole and checked,
// and the file is then read. At most one download per local path runs at a
// time; a second fetch of that path waits for it and starts over.
// Errors: "network: <client's text>" (no connection, TLS, time limit, a body
// cut short, no bytes for the stall limit, an empty body, a web page in place
// of the file), refused_status_text for a status outside 200-299 ("The server
// does not have <file> (error 404)."), "download too large: <n> bytes",
// altered_file_text when it differs from `options.expected` (its figures go
// to standard error), or the file system's text; nothing is left behind then,
// neither the temporary file nor the folders made for it.
// Runs on a task of the asynchronous runtime (it blocks while downloading).
Result<ModelBytes> fetch_model_file(AppHandle& app, std::string_view address,
                                    const std::filesystem::path& local_path, const DownloadOptions& options = {});

// Whether a body is a web page (an HTML document) rather than a model file:
// what a proxy's or a portal's sign-in page gives in place of the file.
bool looks_like_web_page(std::span<const std::uint8_t> body);

// "invalid model" unless the id begins with "opus-mt-" and is a safe name
// (so it is one plain path component).
Result<std::string> check_translation_model_id(std::string_view id);

// The model folders inside the data folder, resolved anew at every call and
// never created here (fetch_model_file creates them when it writes a file).
// Texts: data_dir's.
Result<std::filesystem::path> models_dir();     // <data>/Models
Result<std::filesystem::path> manga_models_dir();  // <data>/Models/Manga
// <data>/Models/Translation/<model id>; the id is not checked here: callers
// pass it through check_translation_model_id first.
Result<std::filesystem::path> translation_model_dir(std::string_view model_id);
// <data>/Models/Piper: voices at <voice path>.onnx and .onnx.json, samples in
// Samples/<voice folder>/speaker_<n>.mp3. Every component of a voice path must
// pass check_safe_name before it is joined to this folder.
Result<std::filesystem::path> piper_dir();

}  // namespace pagora
