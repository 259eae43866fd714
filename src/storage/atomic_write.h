#pragma once
// Replacing a file so that a reader, a crash or a power cut sees either the
// old whole file or the new whole file, never a mixture or an empty file.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "common/result.h"
#include "storage/new_file.h"

namespace pagora {

// The name the temporary file of one attempt takes beside the target: the
// target's whole name, a part that no other write uses, and ".tmp"
// (history.json -> history.json.<unique>.tmp), kept within `name_limit`
// bytes. So no two targets (notes.json and notes.tmp) and no two writes ever
// share a temporary file.
std::string temporary_name_for(const std::string& target_name, unsigned long attempt, std::size_t name_limit);

// Writes the bytes into a file without a name in the target's folder, flushes
// it to the disk, links it beside the target under a temporary name and
// renames that over the target. The target's folder must exist. Failures
// carry the system's text, leave the target as it was and leave no temporary
// file behind; an interrupted write leaves at most the unnamed file, which
// the system reclaims. File systems without unnamed files get a named
// temporary file instead (`unnamed_file` = prefer_named takes that way
// everywhere). The file is the user's alone (Access::user_only): every target
// lives in the data folder.
Status write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                    UnnamedFile unnamed_file = UnnamedFile::use_when_possible);

// As above, with the content written piece by piece by `content` into the
// temporary file; the target is replaced only when `content` succeeds.
Status write_atomic(const std::filesystem::path& target, const FileContent& content,
                    UnnamedFile unnamed_file = UnnamedFile::use_when_possible);

}  // namespace pagora
