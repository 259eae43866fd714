#include "storage/new_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <utility>

#include "common/path_text.h"
#include "storage/file_io.h"

namespace pagora {

namespace {

// A named temporary file, removed when it goes out of scope unless it was
// given away by a rename.
struct NamedTemporary {
    std::filesystem::path path;
    bool present = true;
    ~NamedTemporary() {
        if (present) ::unlink(path.c_str());
    }
};

Failure system_failure(int error_number) { return fail(system_error_text(error_number)); }

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return system_failure(errno);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

class DescriptorSink : public FileSink {
public:
    explicit DescriptorSink(int fd) : m_fd(fd) {}
    Status append(std::span<const std::uint8_t> bytes) override { return write_all(m_fd, bytes); }

private:
    int m_fd;
};

// The content, then everything flushed to the disk.
Status write_content_and_flush(int fd, const FileContent& content) {
    DescriptorSink sink(fd);
    PAGORA_CHECK(content(sink));
    if (::fsync(fd) != 0) return system_failure(errno);
    return {};
}

std::size_t name_limit_of(const std::filesystem::path& folder) {
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// Where a placing attempt ended: the path made, or the errno that stopped it.
struct Placed {
    std::filesystem::path path;
    int error = 0;
};

// Tries one name after another with `place` (a link, or a rename that never
// replaces) until one is free. `place` answers 0 or an errno value.
Placed place_under_free_name(const std::filesystem::path& folder, const CandidateName& candidate,
                             const std::function<int(const char*)>& place) {
    const std::size_t limit = name_limit_of(folder);
    for (unsigned long attempt = 1;; ++attempt) {
        std::filesystem::path target = folder / path_from_utf8(candidate(attempt, limit));
        const int error = place(target.c_str());
        if (error == 0) return Placed{std::move(target), 0};
        if (error != EEXIST) return Placed{{}, error};
    }
}

Result<std::filesystem::path> answer(Placed placed) {
    if (placed.error != 0) return system_failure(placed.error);
    return std::move(placed.path);
}

// The usual way: an unnamed file, linked into the folder once it is whole.
// Answers nothing when the file system cannot make unnamed files.
std::optional<Result<std::filesystem::path>> save_through_unnamed_file(const std::filesystem::path& folder,
                                                                       const CandidateName& candidate,
                                                                       const FileContent& content,
                                                                       mode_t mode) {
    if (::access("/proc/self/fd", X_OK) != 0) return std::nullopt;
    FileDescriptor fd(::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
    if (fd.get() < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL) return std::nullopt;
        return Result<std::filesystem::path>(system_failure(errno));
    }
    if (Status written = write_content_and_flush(fd.get(), content); !written) {
        return Result<std::filesystem::path>(fail(std::move(written).error()));
    }
    const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
    return answer(place_under_free_name(folder, candidate, [&](const char* target) {
        return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target, AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
    }));
}

// A hidden file of a random name, created exclusively with the mode asked
// for (less the umask).
Result<std::pair<FileDescriptor, std::filesystem::path>> create_hidden_file(const std::filesystem::path& folder,
                                                                            mode_t mode) {
    for (;;) {
        PAGORA_TRY(const std::string name, hidden_file_name());
        std::filesystem::path path = folder / name;
        FileDescriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (fd.valid()) return std::pair{std::move(fd), std::move(path)};
        if (errno != EEXIST) return system_failure(errno);
    }
}

// For file systems without unnamed files: a hidden temporary file, linked
// (or, without hard links, renamed without replacing) under the free name.
Result<std::filesystem::path> save_through_named_file(const std::filesystem::path& folder,
                                                      const CandidateName& candidate,
                                                      const FileContent& content, mode_t mode) {
    PAGORA_TRY(auto created, create_hidden_file(folder, mode));
    const FileDescriptor fd = std::move(created.first);
    NamedTemporary temporary{created.second};
    PAGORA_CHECK(write_content_and_flush(fd.get(), content));
    Placed linked = place_under_free_name(folder, candidate, [&](const char* target) {
        return ::link(temporary.path.c_str(), target) == 0 ? 0 : errno;
    });
    if (linked.error != EPERM && linked.error != EOPNOTSUPP && linked.error != EMLINK) return answer(std::move(linked));
    return answer(place_under_free_name(folder, candidate, [&](const char* target) {
        if (::renameat2(AT_FDCWD, temporary.path.c_str(), AT_FDCWD, target, RENAME_NOREPLACE) != 0) return errno;
        temporary.present = false;
        return 0;
    }));
}

}  // namespace

Result<std::filesystem::path> save_as_new_file(const std::filesystem::path& folder, const CandidateName& candidate,
                                               std::span<const std::uint8_t> bytes, UnnamedFile unnamed_file,
                                               Access access) {
    return save_as_new_file(
        folder, candidate, [bytes](FileSink& file) { return file.append(bytes); }, unnamed_file, access);
}

Result<std::filesystem::path> save_as_new_file(const std::filesystem::path& folder, const CandidateName& candidate,
                                               const FileContent& content, UnnamedFile unnamed_file, Access access) {
    const mode_t mode = access == Access::user_only ? 0600 : 0666;
    if (unnamed_file == UnnamedFile::use_when_possible) {
        if (auto saved = save_through_unnamed_file(folder, candidate, content, mode)) return std::move(*saved);
    }
    return save_through_named_file(folder, candidate, content, mode);
}

}  // namespace pagora
