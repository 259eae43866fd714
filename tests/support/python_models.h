#pragma once
// Runs a model-writing Python script of the tests (with Debian's python3 and
// python3-onnx) into a folder.
//
// On Windows the script runs as a child process of its own: under wine that
// is the host's Linux python3 (wine starts Unix programs, with Unix paths),
// elsewhere the python that PAGORA_TEST_PYTHON names.

#ifdef _WIN32
#include <windows.h>

#include "platform/windows/wide_text.h"
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>

namespace pagora::testing {

#ifdef _WIN32

// The path as the script sees it: under wine the host's Unix path, so that
// the Linux python finds it.
inline std::string script_path_text(const std::filesystem::path& path) {
    using UnixName = char* (*)(const wchar_t*);
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const auto unix_name = reinterpret_cast<UnixName>(
        reinterpret_cast<void*>(::GetProcAddress(kernel, "wine_get_unix_file_name")));
    const std::filesystem::path absolute = std::filesystem::absolute(path);
    if (unix_name == nullptr) return absolute.string();
    char* name = unix_name(absolute.c_str());
    if (name == nullptr) return absolute.string();
    std::string text = name;
    ::HeapFree(::GetProcessHeap(), 0, name);
    return text;
}

inline bool running_under_wine_for_models() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The interpreter: PAGORA_TEST_PYTHON when set, else the host's python3
// under wine and python on the path elsewhere.
inline std::string test_python() {
    const char* python = std::getenv("PAGORA_TEST_PYTHON");
    if (python != nullptr && *python != '\0') return python;
    return running_under_wine_for_models() ? "/usr/bin/python3" : "python";
}

// Starts a command line and waits for the process; its exit code.
inline DWORD run_process(const std::string& command_line) {
    std::wstring command = widen(command_line);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process)) {
        return 1;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exit_code = 1;
    ::GetExitCodeProcess(process.hProcess, &exit_code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return exit_code;
}

// Runs <source dir>/<script> <folder> <extra>; true when it exits with 0.
//
// A Unix program that wine starts runs on its own: its handle is signalled
// at once and its exit status never comes back. So under wine a shell runs
// the script and leaves the status in a file of the folder, which is waited
// for (ten minutes at most) and removed.
inline bool run_model_script(const std::string& script, const std::filesystem::path& folder,
                             const std::string& extra = "") {
    std::filesystem::create_directories(folder);
    const std::string source = script_path_text(std::filesystem::path(PAGORA_SOURCE_DIR) / script);
    if (!running_under_wine_for_models()) {
        return run_process("\"" + test_python() + "\" \"" + source + "\" \"" + script_path_text(folder) + "\" " +
                           extra) == 0;
    }
    const std::filesystem::path status = folder / ".exit-status";
    std::filesystem::remove(status);
    const std::string unix_folder = script_path_text(folder);
    const std::string script_line = "'" + test_python() + "' '" + source + "' '" + unix_folder + "' " + extra +
                                    "; echo $? > '" + unix_folder + "/.exit-status.part' && mv '" + unix_folder +
                                    "/.exit-status.part' '" + unix_folder + "/.exit-status'";
    run_process("Z:\\bin\\sh -c \"" + script_line + "\"");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(10);
    while (!std::filesystem::exists(status)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string code;
    std::ifstream(status) >> code;
    std::filesystem::remove(status);
    return code == "0";
}

// Holds a lock file of the build tree while it lives, across processes.
class ModelsLock {
public:
    explicit ModelsLock(const std::filesystem::path& file)
        : m_file(::CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (m_file == INVALID_HANDLE_VALUE) return;
        OVERLAPPED whole{};
        m_locked = ::LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &whole) != 0;
    }
    ~ModelsLock() {
        if (m_file == INVALID_HANDLE_VALUE) return;
        OVERLAPPED whole{};
        if (m_locked) ::UnlockFileEx(m_file, 0, 1, 0, &whole);
        ::CloseHandle(m_file);
    }
    ModelsLock(const ModelsLock&) = delete;
    ModelsLock& operator=(const ModelsLock&) = delete;
    bool locked() const { return m_locked; }

private:
    HANDLE m_file;
    bool m_locked = false;
};

#else

// The interpreter: PAGORA_TEST_PYTHON when set, else /usr/bin/python3.
inline std::string test_python() {
    const char* python = std::getenv("PAGORA_TEST_PYTHON");
    return python != nullptr && *python != '\0' ? python : "/usr/bin/python3";
}

// Runs <source dir>/<script> <folder> <extra>; true when it exits with 0.
inline bool run_model_script(const std::string& script, const std::filesystem::path& folder,
                             const std::string& extra = "") {
    const std::string command = "'" + test_python() + "' '" + std::string(PAGORA_SOURCE_DIR) + "/" + script + "' '" +
                                folder.string() + "' " + extra;
    return std::system(command.c_str()) == 0;
}

// Holds a lock file of the build tree while it lives, across processes.
class ModelsLock {
public:
    explicit ModelsLock(const std::filesystem::path& file)
        : m_file(::open(file.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644)) {
        if (m_file >= 0) m_locked = ::flock(m_file, LOCK_EX) == 0;
    }
    ~ModelsLock() {
        if (m_file < 0) return;
        if (m_locked) ::flock(m_file, LOCK_UN);
        ::close(m_file);
    }
    ModelsLock(const ModelsLock&) = delete;
    ModelsLock& operator=(const ModelsLock&) = delete;
    bool locked() const { return m_locked; }

private:
    int m_file;
    bool m_locked = false;
};

#endif

// The folder <build dir>/test-models/<label> written by the script (run as
// above with `extra`), made once and shared by every test program of the
// build tree; made again when the script changes. Empty when the script
// fails. Safe across processes (a lock file guards the making).
inline std::filesystem::path generated_models(const std::string& script, const std::string& label,
                                              const std::string& extra = "") {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(PAGORA_BINARY_DIR) / "test-models";
    fs::create_directories(root);
    const fs::path folder = root / label;
    std::ifstream source(std::string(PAGORA_SOURCE_DIR) + "/" + script, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    const std::string stamp = std::to_string(std::hash<std::string>{}(text + "\n" + extra));

    const ModelsLock lock(root / (label + ".lock"));
    if (!lock.locked()) return {};
    std::string existing;
    std::ifstream(folder / ".stamp") >> existing;
    fs::path result = folder;
    if (existing != stamp) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::create_directories(folder);
        if (run_model_script(script, folder, extra)) {
            std::ofstream(folder / ".stamp") << stamp;
        } else {
            result.clear();
        }
    }
    return result;
}

}  // namespace pagora::testing
