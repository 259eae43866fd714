#include "storage/file_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pagora {

namespace {

Failure system_failure(int error_number) { return fail(system_error_text(error_number)); }

bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

}  // namespace

std::string system_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r answers a pointer that may or may not be the buffer.
    return ::strerror_r(error_number, buffer, sizeof buffer);
}

Status make_directories(const std::filesystem::path& folder) {
    if (folder.empty()) return {};
    if (::mkdir(folder.c_str(), 0777) == 0) return {};
    int error = errno;
    if (error == ENOENT && folder.has_parent_path() && folder.parent_path() != folder) {
        PAGORA_CHECK(make_directories(folder.parent_path()));
        if (::mkdir(folder.c_str(), 0777) == 0) return {};
        error = errno;
    }
    struct stat info {};
    if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return system_failure(error);
}

namespace {

// Opens a regular file without blocking; nothing when no file of that name exists.
Result<std::optional<OpenFile>> open_if_exists(const std::filesystem::path& file) {
    // The system would read the path only up to its first NUL: another file.
    if (holds_nul(file)) return fail("path contains a NUL byte");
    auto fd = std::make_shared<FileDescriptor>(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd->get() < 0) {
        if (errno == ENOENT) return std::optional<OpenFile>();
        return system_failure(errno);
    }
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return system_failure(errno);
    if (S_ISDIR(info.st_mode)) return system_failure(EISDIR);
    if (!S_ISREG(info.st_mode)) return fail("not a regular file");
    return std::optional<OpenFile>(OpenFile{std::move(fd), static_cast<std::uint64_t>(info.st_size)});
}

}  // namespace

Result<OpenFile> open_regular_file(const std::filesystem::path& file) {
    PAGORA_TRY(std::optional<OpenFile> opened, open_if_exists(file));
    if (!opened) return system_failure(ENOENT);
    return std::move(*opened);
}

Result<Bytes> read_open_file(const OpenFile& opened) {
    Bytes bytes(static_cast<std::size_t>(opened.size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(opened.file->get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return system_failure(errno);
        if (n == 0) return fail("unexpected end of file");
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

Result<std::optional<Bytes>> read_regular_file_if_exists(const std::filesystem::path& file) {
    PAGORA_TRY(std::optional<OpenFile> opened, open_if_exists(file));
    if (!opened) return std::optional<Bytes>();
    PAGORA_TRY(Bytes bytes, read_open_file(*opened));
    return std::optional<Bytes>(std::move(bytes));
}

Result<Bytes> read_regular_file(const std::filesystem::path& file) {
    PAGORA_TRY(std::optional<Bytes> bytes, read_regular_file_if_exists(file));
    if (!bytes) return system_failure(ENOENT);
    return std::move(*bytes);
}

Result<OpenFile> file_holding(std::span<const std::uint8_t> bytes) {
    FileDescriptor fd(::memfd_create("pagora-answer", MFD_CLOEXEC));
    if (!fd.valid()) return system_failure(errno);
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return system_failure(n < 0 ? errno : EIO);
        put += static_cast<std::size_t>(n);
    }
    return OpenFile{std::make_shared<const FileDescriptor>(std::move(fd)), bytes.size()};
}

bool is_regular_file(const std::filesystem::path& path) {
    struct stat info {};
    return !holds_nul(path) && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace pagora
