#pragma once
// Small file operations over the system's own calls (POSIX on Linux, the
// native handles on Windows) whose failures carry the operating system's own
// words ("No such file or directory", "Permission denied"). Where Windows
// means the same as a Linux text its failure reads the same, so the page sees
// one set of texts.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "storage/native_file.h"

namespace pagora {

using Bytes = std::vector<std::uint8_t>;

// A regular file open for reading, and its size when it was opened; nothing
// read yet. Shared: it stays open until its last holder lets go.
struct OpenFile {
    std::shared_ptr<const NativeFile> file;
    std::uint64_t size = 0;
};

// Who may use what is created: the user alone (folders 0700, files 0600), as
// the data folder keeps the user's history, highlights and covers; or the
// user's usual mode (0777 or 0666 less the umask), as for books saved to
// Documents. On Windows both stand for the folder's inherited access, which
// for the user's profile is the user alone.
enum class Access { user_only, usual };

// The system's description of an error number: an errno value on Linux, a
// GetLastError code on Windows (worded as Linux words the same failure).
std::string system_error_text(int error_number);

// Creates the folder and every missing folder above it. An existing folder is
// no error (and keeps its mode); anything else in the way fails with "File
// exists".
Status make_directories(const std::filesystem::path& folder, Access access = Access::user_only);

// Takes group and others' access away from an existing folder of the user's,
// so that what a former version made readable to all becomes private. Best
// effort; nothing on Windows.
void restrict_to_user(const std::filesystem::path& folder);

// Removes a file; a missing one is no error. Fails with the system's text.
Status remove_file(const std::filesystem::path& file);

// The whole contents of a regular file, or nothing when no file of that name
// exists. A folder fails with "Is a directory", a FIFO, socket or device with
// "not a regular file"; the file is opened without blocking, so a FIFO never
// holds the caller. A path holding a NUL byte fails with "path contains a
// NUL byte".
Result<std::optional<Bytes>> read_regular_file_if_exists(const std::filesystem::path& file);

// The file opened for reading as open_regular_file opens it, or nothing when
// no file of that name exists.
Result<std::optional<OpenFile>> open_regular_file_if_exists(const std::filesystem::path& file);

// The failure of a file that does not exist, in the system's words.
Failure missing_file_failure();

// As above, with a missing file failing with the system's not-found text.
Result<Bytes> read_regular_file(const std::filesystem::path& file);

// The file opened for reading, with the same checks and texts as
// read_regular_file, and its size; nothing is read yet.
Result<OpenFile> open_regular_file(const std::filesystem::path& file);

// All `size` bytes of the opened file. A file that has shrunk since it was
// opened fails with "unexpected end of file".
Result<Bytes> read_open_file(const OpenFile& opened);

// An anonymous file in memory holding a copy of the bytes, open for reading
// at any offset, with their size; it goes when its last holder lets go.
// Fails with the system's text.
Result<OpenFile> file_holding(std::span<const std::uint8_t> bytes);

// True when the path names an existing regular file (links followed).
bool is_regular_file(const std::filesystem::path& path);

}  // namespace pagora
