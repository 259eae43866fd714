/*
 * Implements the file helpers with POSIX calls, turning each errno into the system's text through
 * system_error_text. open_regular_file_if_exists opens without blocking and checks the kind with
 * fstat on the open descriptor, so the check and the later read concern the same file.
 * read_open_file then reads by offset with pread, so holders sharing one descriptor never move
 * each other's position. file_holding makes the same kind of OpenFile from a file in memory.
 */
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "storage/file_io.h"

namespace pagora {

namespace {

Failure system_failure(int error_number) { return fail(system_error_text(error_number)); }

bool holds_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

mode_t folder_mode(Access access) { return access == Access::user_only ? 0700 : 0777; }

}  // namespace

std::string system_error_text(int error_number) {
    char buffer[256];
    // GNU strerror_r answers a pointer that may or may not be the buffer.
    return ::strerror_r(error_number, buffer, sizeof buffer);
}

Failure missing_file_failure() { return system_failure(ENOENT); }

Status make_directories(const std::filesystem::path& folder, Access access) {
    if (folder.empty()) return {};
    const mode_t mode = folder_mode(access);
    // Tries the folder itself first; only ENOENT (a missing parent) leads to making the parents
    // and trying again, so for a/b/c with only a present, c fails, then b is made, then c.
    if (::mkdir(folder.c_str(), mode) == 0) return {};
    int error = errno;
    // parent_path() != folder ends the recursion at a root, whose parent is itself.
    if (error == ENOENT && folder.has_parent_path() && folder.parent_path() != folder) {
        PAGORA_CHECK(make_directories(folder.parent_path(), access));
        if (::mkdir(folder.c_str(), mode) == 0) return {};
        error = errno;
    }
    struct stat info {};
    // EEXIST is no error only when what stands there is a folder (stat follows links); a plain
    // file there fails with "File exists".
    if (error == EEXIST && ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return {};
    return system_failure(error);
}

void restrict_to_user(const std::filesystem::path& folder) {
    struct stat info {};
    // lstat does not follow links, so a link standing at that path, or a folder owned by someone
    // else, is left unchanged.
    if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) return;
    // Keeps the owner's bits and the setuid, setgid and sticky bits (07700): for example 0755
    // becomes 0700.
    if ((info.st_mode & 077) != 0) ::chmod(folder.c_str(), info.st_mode & 07700);
}

Status remove_file(const std::filesystem::path& file) {
    if (::unlink(file.c_str()) != 0 && errno != ENOENT) return system_failure(errno);
    return {};
}

Result<std::optional<OpenFile>> open_regular_file_if_exists(const std::filesystem::path& file) {
    // The system would read the path only up to its first NUL: another file.
    if (holds_nul(file)) return fail("path contains a NUL byte");
    // Opened without blocking, so a FIFO never holds the caller.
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

Result<Bytes> read_open_file(const OpenFile& opened) {
    Bytes bytes(static_cast<std::size_t>(opened.size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(opened.file->get(), bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
        // EINTR retries at the same offset; n == 0 before all size bytes have arrived means the
        // file shrank.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return system_failure(errno);
        if (n == 0) return fail("unexpected end of file");
        got += static_cast<std::size_t>(n);
    }
    return bytes;
}

Result<OpenFile> file_holding(std::span<const std::uint8_t> bytes) {
    FileDescriptor fd(::memfd_create("pagora-answer", MFD_CLOEXEC));
    if (!fd.valid()) return system_failure(errno);
    std::size_t put = 0;
    while (put < bytes.size()) {
        const ssize_t n = ::write(fd.get(), bytes.data() + put, bytes.size() - put);
        if (n < 0 && errno == EINTR) continue;
        // A write answering zero bytes would repeat forever, so it fails as EIO.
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
