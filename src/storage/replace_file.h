#pragma once
// The system's part of write_atomic.

#include <filesystem>

#include "common/result.h"

namespace pagora {

// Renames the finished temporary file over the target, replacing a target
// that exists, and makes the rename durable as far as the system allows. A
// failure removes the temporary file and carries the system's text.
Status replace_with(const std::filesystem::path& temporary, const std::filesystem::path& target);

// This process's number, which tells its temporary files from other
// processes'.
unsigned long process_number();

}  // namespace pagora
