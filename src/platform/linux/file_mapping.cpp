#include "platform/file_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <cerrno>
#include <limits>
#include <system_error>

#include "platform/linux/file_descriptor.h"

namespace pagora {

namespace {

Failure system_failure(int error_number) { return fail(std::system_category().message(error_number)); }

}  // namespace

Result<FileMapping> FileMapping::open(const std::filesystem::path& path) {
    // Opened without blocking, so that a FIFO in the way never holds the
    // caller before it is refused below.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.valid()) return system_failure(errno);
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) return system_failure(errno);
    if (!S_ISREG(status.st_mode)) return fail("not a regular file");
    if (status.st_size == 0) return FileMapping();
    if (static_cast<std::uintmax_t>(status.st_size) > std::numeric_limits<std::size_t>::max()) {
        return system_failure(EFBIG);
    }
    const auto size = static_cast<std::size_t>(status.st_size);
    // Private and read-only: the view can never write to the file. Rewriting
    // the file in place would still show through (and cutting it shorter
    // would fault), which is why the program only ever replaces model files
    // by renaming a new file over them.
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.get(), 0);
    if (data == MAP_FAILED) return system_failure(errno);
    // The view holds the file on its own; the descriptor closes here.
    return FileMapping(static_cast<const std::uint8_t*>(data), size);
}

void FileMapping::release_pages() const {
    // On a read-only file view this only unmaps the pages from the process;
    // the next touch faults them in again from the file (or the page cache).
    if (m_data != nullptr) ::madvise(const_cast<std::uint8_t*>(m_data), m_size, MADV_DONTNEED);
}

void FileMapping::reset() {
    if (m_data != nullptr) ::munmap(const_cast<std::uint8_t*>(m_data), m_size);
    m_data = nullptr;
    m_size = 0;
}

}  // namespace pagora
