/*
 * Checks voice paths and derives each voice's local files and download addresses from them. Model
 * and description names append the path unchanged with a fixed suffix. Sample names use only the
 * folder part, so all speakers of a voice share one folder.
 */
#include "tts/voice_path.h"


#include "storage/safe_name.h"

namespace pagora {

Status check_voice_path(std::string_view path) {
    int parts = 0;
    std::size_t begin = 0;
    // Splits on '/' one part at a time; when no '/' is left, substr with npos takes the rest of
    // the text.
    for (;;) {
        const std::size_t end = path.find('/', begin);
        const std::string_view part = path.substr(begin, end == std::string_view::npos ? end : end - begin);
        // Counting before the name check stops at the sixth part: "a/b/c/d/e/f" and "a/b/c/d/e/"
        // both fail here.
        if (++parts > 5 || !check_safe_name(part).ok()) return fail("invalid voice");
        if (end == std::string_view::npos) break;
        begin = end + 1;
    }
    // Fewer than five parts, e.g. "a/b/c/d", fail after the loop.
    if (parts != 5) return fail("invalid voice");
    return {};
}

std::string_view voice_folder(std::string_view path) {
    const std::size_t last = path.rfind('/');
    // A path without '/' gives an empty folder.
    return last == std::string_view::npos ? std::string_view() : path.substr(0, last);
}

std::string sample_file_name(std::uint32_t speaker) { return "speaker_" + std::to_string(speaker) + ".mp3"; }

std::filesystem::path voice_model_file(const std::filesystem::path& piper_dir, std::string_view path) {
    return piper_dir / (std::string(path) + ".onnx");
}

std::filesystem::path voice_description_file(const std::filesystem::path& piper_dir, std::string_view path) {
    return piper_dir / (std::string(path) + ".onnx.json");
}

std::filesystem::path voice_sample_file(const std::filesystem::path& piper_dir, std::string_view path,
                                        std::uint32_t speaker) {
    // For path "en/en_US/amy/low/x" and speaker 0:
    // piper_dir/Samples/en/en_US/amy/low/speaker_0.mp3.
    return piper_dir / "Samples" / std::string(voice_folder(path)) / sample_file_name(speaker);
}

std::string voice_model_address(std::string_view base, std::string_view path) {
    return std::string(base) + std::string(path) + ".onnx";
}

std::string voice_description_address(std::string_view base, std::string_view path) {
    return std::string(base) + std::string(path) + ".onnx.json";
}

std::string voice_sample_address(std::string_view base, std::string_view path, std::uint32_t speaker) {
    // The remote folder is "samples" in lower case, under the same folder part: base +
    // "en/en_US/amy/low/samples/speaker_0.mp3".
    return std::string(base) + std::string(voice_folder(path)) + "/samples/" + sample_file_name(speaker);
}

}  // namespace pagora
