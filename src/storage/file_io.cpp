/*
 * Layers the platform's open and read calls: opening yields nothing for an absent file, reading
 * reads what was opened, and the plain forms turn nothing into the system's not-found failure.
 */
#include "storage/file_io.h"

namespace pagora {

Result<OpenFile> open_regular_file(const std::filesystem::path& file) {
    PAGORA_TRY(std::optional<OpenFile> opened, open_regular_file_if_exists(file));
    if (!opened) return missing_file_failure();
    return std::move(*opened);
}

Result<std::optional<Bytes>> read_regular_file_if_exists(const std::filesystem::path& file) {
    PAGORA_TRY(std::optional<OpenFile> opened, open_regular_file_if_exists(file));
    if (!opened) return std::optional<Bytes>();
    // Reads exactly the size taken at opening, so a file shrunk since then fails rather than
    // answering fewer bytes.
    PAGORA_TRY(Bytes bytes, read_open_file(*opened));
    return std::optional<Bytes>(std::move(bytes));
}

Result<Bytes> read_regular_file(const std::filesystem::path& file) {
    PAGORA_TRY(std::optional<Bytes> bytes, read_regular_file_if_exists(file));
    if (!bytes) return missing_file_failure();
    return std::move(*bytes);
}

}  // namespace pagora
