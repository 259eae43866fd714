#pragma once
// Replacing a file so that a reader, a crash or a power cut sees either the
// old whole file or the new whole file, never a mixture or an empty file.

#include <cstdint>
#include <filesystem>
#include <span>

#include "common/result.h"

namespace pagora {

// The temporary file beside the target: its extension (after the last "." of
// the name, unless that dot begins the name) replaced by "tmp", or ".tmp"
// appended: history.json -> history.tmp, x.onnx.json -> x.onnx.tmp,
// config -> config.tmp, .hidden -> .hidden.tmp; a target named x.tmp is
// written through x.tmp.tmp rather than through itself.
std::filesystem::path temporary_path_for(const std::filesystem::path& target);

// Writes the bytes to the temporary file (created or truncated), flushes it to
// the disk, and renames it over the target. The target's folder must exist.
// Failures carry the system's text and leave the target as it was (the
// temporary file may remain; the next write to the target consumes it).
// Callers never write one target from two threads at once.
Status write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

}  // namespace pagora
