#include "commands/atomic_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "commands/file_io.h"

namespace pagora {

namespace {

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(system_error_text(errno));
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

// Writes and flushes the whole file; closes it in every case.
Status write_and_flush(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return fail(system_error_text(errno));
    Status status = write_all(fd, bytes);
    if (status && ::fsync(fd) != 0) status = fail(system_error_text(errno));
    if (::close(fd) != 0 && status) status = fail(system_error_text(errno));
    return status;
}

// Makes a finished rename durable. Best effort: the rename itself has
// already happened and readers see the new file either way.
void flush_folder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

std::filesystem::path temporary_path_for(const std::filesystem::path& target) {
    const std::string name = target.filename().string();
    const std::size_t dot = name.rfind('.');
    const std::string stem = (dot == std::string::npos || dot == 0) ? name : name.substr(0, dot);
    // A target that itself ends in ".tmp" would be its own temporary file and
    // be truncated in place; it gets a second ".tmp" instead.
    if (name == stem + ".tmp") return target.parent_path() / (name + ".tmp");
    return target.parent_path() / (stem + ".tmp");
}

Status write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes) {
    const std::filesystem::path temporary = temporary_path_for(target);
    PAGORA_CHECK(write_and_flush(temporary, bytes));
    if (::rename(temporary.c_str(), target.c_str()) != 0) return fail(system_error_text(errno));
    flush_folder(target.parent_path());
    return {};
}

}  // namespace pagora
