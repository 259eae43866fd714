#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "storage/file_io.h"
#include "storage/replace_file.h"

namespace pagora {

namespace {

// Makes a finished rename durable. Best effort: the rename itself has
// already happened and readers see the new file either way.
void flush_folder(const std::filesystem::path& folder) {
    const FileDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.valid()) ::fsync(fd.get());
}

}  // namespace

Status replace_with(const std::filesystem::path& temporary, const std::filesystem::path& target) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return fail(system_error_text(error));
    }
    flush_folder(target.has_parent_path() ? target.parent_path() : ".");
    return {};
}

unsigned long process_number() { return static_cast<unsigned long>(::getpid()); }

}  // namespace pagora
