/*
 * Uses the presence of a GPU render node under /dev/dri to choose how WebKit paints: with none, it
 * turns on processor painting through an environment variable unless one is already set, and
 * enables the damage-based compositing feature in a page's settings.
 */
#include "platform/linux/web_painting.h"

#include <glib.h>
#include <webkit2/webkit2.h>

#include <string_view>
#include <system_error>

namespace pagora {

namespace {

constexpr const char* kProcessorPainting = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";
constexpr std::string_view kComposeDamage = "UseDamagingInformationForCompositing";

}  // namespace

bool has_gpu_render_node(const std::filesystem::path& graphics_folder) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(graphics_folder, error), end; !error && entry != end;
         entry.increment(error)) {
        // Any entry whose name starts with renderD counts; a folder that is missing or unreadable
        // counts as none.
        if (std::string_view(entry->path().filename().native()).starts_with("renderD")) return true;
    }
    return false;
}

void prefer_processor_painting_without_gpu() {
    if (g_getenv(kProcessorPainting) != nullptr) return;
    // FALSE leaves any value already in the environment untouched.
    if (!has_gpu_render_node("/dev/dri")) g_setenv(kProcessorPainting, "1", FALSE);
}

void compose_only_damage_without_gpu(WebKitSettings* settings) {
    if (has_gpu_render_node("/dev/dri")) return;
    WebKitFeatureList* features = webkit_settings_get_all_features();
    for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
        WebKitFeature* feature = webkit_feature_list_get(features, i);
        // Only a feature whose identifier matches exactly is enabled; if none does, the settings
        // stay as they were.
        if (webkit_feature_get_identifier(feature) == kComposeDamage) webkit_settings_set_feature_enabled(settings, feature, TRUE);
    }
    webkit_feature_list_unref(features);
}

}  // namespace pagora
