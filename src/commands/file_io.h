#pragma once
// Small file operations over POSIX calls whose failures carry the operating
// system's own words ("No such file or directory", "Permission denied").

#include <filesystem>
#include <optional>

#include "commands/request.h"
#include "common/result.h"

namespace pagora {

// Owns one open file descriptor and closes it.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor();
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The system's description of an errno value.
std::string system_error_text(int error_number);

// Creates the folder and every missing folder above it. An existing folder is
// no error; anything else in the way fails with "File exists".
Status make_directories(const std::filesystem::path& folder);

// The whole contents of a regular file, or nothing when no file of that name
// exists. A folder fails with "Is a directory", a FIFO, socket or device with
// "not a regular file"; the file is opened without blocking, so a FIFO never
// holds the caller. A path holding a NUL byte fails with "path contains a
// NUL byte".
Result<std::optional<Bytes>> read_regular_file_if_exists(const std::filesystem::path& file);

// As above, with a missing file failing with the system's not-found text.
Result<Bytes> read_regular_file(const std::filesystem::path& file);

// The file opened for reading, with the same checks and texts as
// read_regular_file, and its size; nothing is read yet.
Result<FileAnswer> open_regular_file(const std::filesystem::path& file);

// All `size` bytes of the opened file, read straight into the answer. A file
// that has shrunk since it was opened fails with "unexpected end of file".
Result<Bytes> read_file_answer(const FileAnswer& answer);

// True when the path names an existing regular file (links followed).
bool is_regular_file(const std::filesystem::path& path);

}  // namespace pagora
