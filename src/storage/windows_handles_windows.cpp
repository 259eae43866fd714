// mingw-w64 declares the by-handle rename and deletion with POSIX meaning
// only for Windows 10 1607 and later; older systems get the fallback below.
#undef _WIN32_WINNT
#define _WIN32_WINNT 0x0A000002
#include <windows.h>

#include <vector>

#include "platform/windows/windows_error_text.h"
#include "storage/native_file.h"
#include "storage/windows_handles.h"

namespace pagora {

namespace {

NativeFile open_for_delete(const std::filesystem::path& file) {
    return NativeFile(::CreateFileW(file.c_str(), DELETE | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Systems before Windows 10 (1607) and file systems other than NTFS know
// only the older meaning; the path calls below give that one.
bool is_unsupported(DWORD error) {
    return error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
}

}  // namespace

unsigned long rename_like_linux(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
    const NativeFile file = open_for_delete(from);
    if (!file.valid()) return ::GetLastError();
    const std::wstring target = std::filesystem::absolute(to).native();
    std::vector<std::byte> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->Flags = FILE_RENAME_FLAG_POSIX_SEMANTICS | (replace ? FILE_RENAME_FLAG_REPLACE_IF_EXISTS : 0);
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
    std::copy(target.begin(), target.end(), info->FileName);
    if (::SetFileInformationByHandle(file.get(), FileRenameInfoEx, info, static_cast<DWORD>(buffer.size()))) return 0;
    if (const DWORD error = ::GetLastError(); !is_unsupported(error)) return error;
    const DWORD flags = MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0);
    return ::MoveFileExW(from.c_str(), to.c_str(), flags) ? 0 : ::GetLastError();
}

unsigned long delete_like_linux(const std::filesystem::path& file) {
    {
        const NativeFile opened = open_for_delete(file);
        if (!opened.valid()) return ::GetLastError();
        // Unlinking is for files: a folder, even an empty one, stays, as
        // unlink leaves it on Linux. A link to a folder is a file here.
        BY_HANDLE_FILE_INFORMATION kind{};
        if (::GetFileInformationByHandle(opened.get(), &kind) &&
            (kind.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) ==
                FILE_ATTRIBUTE_DIRECTORY) {
            return error_directory_not_supported;
        }
        FILE_DISPOSITION_INFO_EX info{FILE_DISPOSITION_FLAG_DELETE | FILE_DISPOSITION_FLAG_POSIX_SEMANTICS};
        if (::SetFileInformationByHandle(opened.get(), FileDispositionInfoEx, &info, sizeof info)) return 0;
        if (const DWORD error = ::GetLastError(); !is_unsupported(error)) return error;
    }
    return ::DeleteFileW(file.c_str()) ? 0 : ::GetLastError();
}

}  // namespace pagora
