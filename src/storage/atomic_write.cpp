#include "storage/atomic_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "storage/file_io.h"

namespace pagora {

namespace {

// Makes a finished rename durable. Best effort: the rename itself has
// already happened and readers see the new file either way.
void flush_folder(const std::filesystem::path& folder) {
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

std::string temporary_name_for(const std::string& target_name, unsigned long attempt, std::size_t name_limit) {
    // The process and a count of this process's writes tell writes apart;
    // the attempt moves on past a name that something already holds.
    static std::atomic<unsigned long> writes{0};
    const std::string unique = "." + std::to_string(::getpid()) + "-" + std::to_string(++writes) + "-" +
                               std::to_string(attempt) + ".tmp";
    const std::size_t room = name_limit > unique.size() ? name_limit - unique.size() : 0;
    return target_name.substr(0, room) + unique;
}

Status write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                    UnnamedFile unnamed_file) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string name = target.filename().string();
    PAGORA_TRY(std::filesystem::path temporary,
               save_as_new_file(
                   folder,
                   [&name](unsigned long attempt, std::size_t limit) { return temporary_name_for(name, attempt, limit); },
                   bytes, unnamed_file));
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fail(system_error_text(error));
    }
    flush_folder(folder);
    return {};
}

}  // namespace pagora
