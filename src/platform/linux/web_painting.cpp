#include "platform/linux/web_painting.h"

#include <glib.h>

#include <string_view>
#include <system_error>

namespace pagora {

namespace {

constexpr const char* kProcessorPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

}  // namespace

bool has_gpu_render_node(const std::filesystem::path& graphics_folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(graphics_folder, error), end; !error && entry != end;
         entry.increment(error)) {
        if (std::string_view(entry->path().filename().native()).starts_with("renderD")) return true;
    }
    return false;
}

void prefer_processor_painting_without_gpu() {
    if (g_getenv(kProcessorPainting) != nullptr) return;
    if (!has_gpu_render_node("/dev/dri")) g_setenv(kProcessorPainting, "1", FALSE);
}

bool paints_on_processor() {
    const char* value = g_getenv(kProcessorPainting);
    return value != nullptr && std::string_view(value) != "0";
}

}  // namespace pagora
