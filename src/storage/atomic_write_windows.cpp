#include <windows.h>

#include "storage/file_io.h"
#include "storage/replace_file.h"
#include "storage/windows_handles.h"

namespace pagora {

Status replace_with(const std::filesystem::path& temporary, const std::filesystem::path& target) {
    // A plain rename on Windows refuses an existing target, and an open one
    // even with MoveFileEx; this one replaces it in one step while our
    // readers (who share delete access) keep what they opened.
    if (const DWORD error = rename_like_linux(temporary, target, true); error != 0) {
        (void)delete_like_linux(temporary);
        // A folder in the way answers "access denied"; Linux names it.
        const DWORD attributes = ::GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            return fail("Is a directory");
        }
        return fail(system_error_text(static_cast<int>(error)));
    }
    return {};
}

unsigned long process_number() { return ::GetCurrentProcessId(); }

}  // namespace pagora
