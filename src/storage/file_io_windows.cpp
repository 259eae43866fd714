#include <windows.h>

#include <cwchar>
#include <string_view>

#include "platform/windows/windows_error_text.h"
#include "storage/file_io.h"
#include "storage/windows_handles.h"

namespace pagora {

namespace {

Failure last_failure() { return fail(system_error_text(static_cast<int>(::GetLastError()))); }

bool holds_nul(const std::filesystem::path& path) { return path.native().find(L'\0') != std::wstring::npos; }

// Every sharing mode, so that the program's open files never stop another
// reader, a rename over them or their deletion; the same as Linux allows.
constexpr DWORD share_everything = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

DWORD attributes_of(const std::filesystem::path& path) { return ::GetFileAttributesW(path.c_str()); }

bool is_folder(const std::filesystem::path& path) {
    const DWORD attributes = attributes_of(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

void NativeFile::reset(void* handle) {
    if (valid()) ::CloseHandle(m_handle);
    m_handle = handle;
}

std::string system_error_text(int error_number) { return windows_error_text(static_cast<unsigned long>(error_number)); }

Failure missing_file_failure() { return fail(system_error_text(ERROR_FILE_NOT_FOUND)); }

Status make_directories(const std::filesystem::path& folder, Access access) {
    if (folder.empty()) return {};
    if (::CreateDirectoryW(folder.c_str(), nullptr)) return {};
    DWORD error = ::GetLastError();
    if (error == ERROR_PATH_NOT_FOUND && folder.has_parent_path() && folder.parent_path() != folder) {
        PAGORA_CHECK(make_directories(folder.parent_path(), access));
        if (::CreateDirectoryW(folder.c_str(), nullptr)) return {};
        error = ::GetLastError();
    }
    // A drive's root answers "access denied" rather than "exists".
    if ((error == ERROR_ALREADY_EXISTS || error == ERROR_ACCESS_DENIED) && is_folder(folder)) return {};
    return fail(system_error_text(static_cast<int>(error)));
}

void restrict_to_user(const std::filesystem::path&) {}

Status remove_file(const std::filesystem::path& file) {
    const DWORD error = delete_like_linux(file);
    if (error == 0) return {};
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return {};
    return fail(system_error_text(static_cast<int>(error)));
}

Result<std::optional<OpenFile>> open_regular_file_if_exists(const std::filesystem::path& file) {
    // The system would read the path only up to its first NUL: another file.
    if (holds_nul(file)) return fail("path contains a NUL byte");
    // Backup semantics let a folder open too, so that it fails with the
    // Linux text rather than "access denied".
    auto handle = std::make_shared<NativeFile>(::CreateFileW(file.c_str(), GENERIC_READ, share_everything, nullptr,
                                                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle->valid()) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::optional<OpenFile>();
        return fail(system_error_text(static_cast<int>(error)));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileType(handle->get()) != FILE_TYPE_DISK) return fail("not a regular file");
    if (!::GetFileInformationByHandle(handle->get(), &info)) return last_failure();
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return fail("Is a directory");
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    return std::optional<OpenFile>(OpenFile{std::move(handle), size});
}

Result<Bytes> read_open_file(const OpenFile& opened) {
    Bytes bytes(static_cast<std::size_t>(opened.size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        // A read at an offset of its own, as pread does: holders of the same
        // handle on other threads never move each other's position.
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(got & 0xFFFFFFFFu);
        at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(got) >> 32);
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - got, 1u << 30));
        DWORD read = 0;
        if (!::ReadFile(opened.file->get(), bytes.data() + got, wanted, &read, &at)) {
            if (::GetLastError() == ERROR_HANDLE_EOF) return fail("unexpected end of file");
            return last_failure();
        }
        if (read == 0) return fail("unexpected end of file");
        got += read;
    }
    return bytes;
}

Result<OpenFile> file_holding(std::span<const std::uint8_t> bytes) {
    // Windows has no files in memory alone: a temporary file that the system
    // deletes when its last handle closes, and keeps in memory while it can.
    wchar_t folder[MAX_PATH + 1];
    const DWORD length = ::GetTempPathW(MAX_PATH + 1, folder);
    if (length == 0 || length > MAX_PATH) return last_failure();
    wchar_t name[MAX_PATH + 1];
    if (::GetTempFileNameW(folder, L"pga", 0, name) == 0) return last_failure();
    NativeFile file(::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, share_everything, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (!file.valid()) {
        const Failure failure = last_failure();
        ::DeleteFileW(name);
        return failure;
    }
    std::size_t put = 0;
    while (put < bytes.size()) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - put, 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data() + put, wanted, &written, nullptr)) return last_failure();
        put += written;
    }
    return OpenFile{std::make_shared<const NativeFile>(std::move(file)), bytes.size()};
}

bool is_regular_file(const std::filesystem::path& path) {
    if (holds_nul(path)) return false;
    // A device name (NUL, CON, COM1, ...) has the attributes of a plain
    // file; only what it opens as tells. Asking for the attributes alone
    // opens even a file that another program holds without sharing.
    const NativeFile file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_everything, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid() || ::GetFileType(file.get()) != FILE_TYPE_DISK) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(file.get(), &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace pagora
