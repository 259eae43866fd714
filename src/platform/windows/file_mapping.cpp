// The Windows side of FileMapping: a read-only section over the file and one
// view of all of it. The file is opened sharing delete, so that it can be
// renamed, replaced or removed while it is mapped, as on Linux.

#include <windows.h>

#include <cstdint>
#include <limits>

#include "platform/file_mapping.h"
#include "platform/windows/windows_error_text.h"

namespace pagora {

namespace {

Failure windows_failure(DWORD code) { return fail(windows_error_text(code)); }

struct HandleCloser {
    HANDLE handle;
    ~HandleCloser() {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
};

}  // namespace

Result<FileMapping> FileMapping::open(const std::filesystem::path& path) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, so that it is told
    // apart below rather than refused as "Permission denied".
    HandleCloser file{::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS,
                                    nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return windows_failure(::GetLastError());
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(file.handle, &information)) return windows_failure(::GetLastError());
    if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 || ::GetFileType(file.handle) != FILE_TYPE_DISK) {
        return fail("not a regular file");
    }
    const std::uint64_t size = (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
    if (size == 0) return FileMapping();
    if (size > std::numeric_limits<std::size_t>::max()) return windows_failure(ERROR_FILE_TOO_LARGE);
    HandleCloser section{::CreateFileMappingW(file.handle, nullptr, PAGE_READONLY, 0, 0, nullptr)};
    if (section.handle == nullptr) return windows_failure(::GetLastError());
    const void* data = ::MapViewOfFile(section.handle, FILE_MAP_READ, 0, 0, 0);
    if (data == nullptr) return windows_failure(::GetLastError());
    // The view keeps the section and the file alive; both handles close here.
    return FileMapping(static_cast<const std::uint8_t*>(data), static_cast<std::size_t>(size));
}

void FileMapping::release_pages() const {
    // Unlocking pages that are not locked takes them out of the process's
    // working set; the next touch reads them back from the file.
    if (m_data != nullptr) ::VirtualUnlock(const_cast<std::uint8_t*>(m_data), m_size);
}

void FileMapping::reset() {
    if (m_data != nullptr) ::UnmapViewOfFile(m_data);
    m_data = nullptr;
    m_size = 0;
}

}  // namespace pagora
