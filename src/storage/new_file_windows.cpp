#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cwctype>
#include <string_view>

#include "common/path_text.h"
#include "storage/file_io.h"
#include "storage/new_file.h"
#include "storage/windows_handles.h"

namespace pagora {

namespace {

// Windows counts a name's length in UTF-16 units; a UTF-8 name of 255 bytes
// never holds more.
constexpr std::size_t name_limit = 255;

Failure failure_of(DWORD error) { return fail(system_error_text(static_cast<int>(error))); }

// A hidden temporary file, open for writing, that can be renamed and deleted
// while open. Deleted when it goes out of scope unless a rename gave it away.
struct NamedTemporary {
    NativeFile file;
    std::filesystem::path path;
    bool present = true;
    ~NamedTemporary() {
        file.reset();
        if (present) ::DeleteFileW(path.c_str());
    }
};

// Created exclusively under a random name that no candidate takes.
Result<std::unique_ptr<NamedTemporary>> create_hidden_file(const std::filesystem::path& folder) {
    for (;;) {
        PAGORA_TRY(const std::string name, hidden_file_name());
        std::filesystem::path path = folder / name;
        NativeFile file(::CreateFileW(path.c_str(), GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.valid()) {
            auto temporary = std::make_unique<NamedTemporary>();
            temporary->file = std::move(file);
            temporary->path = std::move(path);
            return temporary;
        }
        if (const DWORD error = ::GetLastError(); error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) {
            return failure_of(error);
        }
    }
}

Status write_all(const NativeFile& file, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!::WriteFile(file.get(), bytes.data(), wanted, &written, nullptr)) return failure_of(::GetLastError());
        bytes = bytes.subspan(written);
    }
    return {};
}

class HandleSink : public FileSink {
public:
    explicit HandleSink(const NativeFile& file) : m_file(file) {}
    Status append(std::span<const std::uint8_t> bytes) override { return write_all(m_file, bytes); }

private:
    const NativeFile& m_file;
};

// The content, then everything flushed to the disk.
Status write_content_and_flush(const NativeFile& file, const FileContent& content) {
    HandleSink sink(file);
    PAGORA_CHECK(content(sink));
    if (!::FlushFileBuffers(file.get())) return failure_of(::GetLastError());
    return {};
}

// Names Windows keeps for devices whatever their extension ("con.pdf" is
// the console): a file can never be made under them, so they count as taken.
bool is_device_name(const std::filesystem::path& name) {
    std::wstring stem = name.native().substr(0, name.native().find(L'.'));
    while (!stem.empty() && stem.back() == L' ') stem.pop_back();
    std::transform(stem.begin(), stem.end(), stem.begin(), [](wchar_t c) { return std::towupper(c); });
    static constexpr std::wstring_view reserved[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$"};
    if (std::find(std::begin(reserved), std::end(reserved), stem) != std::end(reserved)) return true;
    const bool numbered_port = stem.size() == 4 && (stem.starts_with(L"COM") || stem.starts_with(L"LPT")) &&
                               stem[3] >= L'0' && stem[3] <= L'9';
    return numbered_port;
}

}  // namespace

Result<std::filesystem::path> save_as_new_file(const std::filesystem::path& folder, const CandidateName& candidate,
                                               std::span<const std::uint8_t> bytes, UnnamedFile unnamed_file,
                                               Access access) {
    return save_as_new_file(
        folder, candidate, [bytes](FileSink& file) { return file.append(bytes); }, unnamed_file, access);
}

Result<std::filesystem::path> save_as_new_file(const std::filesystem::path& folder, const CandidateName& candidate,
                                               const FileContent& content, UnnamedFile, Access) {
    PAGORA_TRY(std::unique_ptr<NamedTemporary> temporary, create_hidden_file(folder));
    PAGORA_CHECK(write_content_and_flush(temporary->file, content));
    for (unsigned long attempt = 1;; ++attempt) {
        const std::filesystem::path name = path_from_utf8(candidate(attempt, name_limit));
        if (is_device_name(name)) continue;
        std::filesystem::path target = folder / name;
        // Without MOVEFILE_REPLACE_EXISTING a rename never replaces anything:
        // a name taken since any check fails and the next one is tried.
        const DWORD error = rename_like_linux(temporary->path, target, false);
        if (error == 0) {
            temporary->present = false;
            return target;
        }
        // A folder of that name answers "access denied" on some systems.
        const bool taken = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS ||
                           (error == ERROR_ACCESS_DENIED && ::GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES);
        if (!taken) return failure_of(error);
    }
}

}  // namespace pagora
