#pragma once

#include <filesystem>

typedef struct _WebKitSettings WebKitSettings;

namespace pagora {

// Whether the graphics folder (/dev/dri on Linux) holds a render node of a
// graphics processor. Without one, GL is drawn by the processor itself
// (Mesa's llvmpipe), the slowest way the web view can paint.
bool has_gpu_render_node(const std::filesystem::path& graphics_folder);

// Where GL would be drawn by the processor anyway, asks the web view to paint
// with its own processor painter: under software GL its GPU painter turns
// pages at half the frames, holds more memory and has crashed in Mesa's
// code. A choice the user made in the environment stays. Call it before the
// first web view is made, while the program has one thread.
void prefer_processor_painting_without_gpu();

// Where GL is drawn by the processor, asks the web view to compose only the
// parts of the window that changed since the last frame: a page turn then
// composes the book's area, not the whole window, and a small change in the
// window no longer composes every layer again.
void compose_only_damage_without_gpu(WebKitSettings* settings);

}  // namespace pagora
