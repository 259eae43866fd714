#pragma once
// Runs this test program again as a child process in a role: with only one
// test selected and PAGORA_CHILD_ROLE set, so that the test acts as that
// role instead of skipping. The caller's thread keeps serving its window
// messages while it waits, so that the child can talk to its windows.

#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/windows/wide_text.h"

namespace pagora::testing {

struct ChildRun {
    DWORD exit_code = 0;
    std::string output;
    bool finished = false;
};

// The role this process was started in, or empty.
inline std::string child_role() {
    const char* role = std::getenv("PAGORA_CHILD_ROLE");
    return role == nullptr ? std::string() : std::string(role);
}

// Dispatches the thread's messages until `done` holds or the time is up.
template <typename Done>
bool pump_messages_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(std::min<long long>(left.count(), 50)),
                                  QS_ALLINPUT);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return true;
}

inline ChildRun run_child(const std::string& test, const std::string& role,
                          std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    ChildRun run;
    wchar_t program[MAX_PATH * 4];
    GetModuleFileNameW(nullptr, program, MAX_PATH * 4);
    std::wstring command = L"\"" + std::wstring(program) + L"\" --gtest_filter=" + widen(test);

    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inherit, 1 << 16)) return run;
    SetHandleInformation(read_end, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = write_end;
    startup.hStdError = write_end;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    PROCESS_INFORMATION process{};
    SetEnvironmentVariableW(L"PAGORA_CHILD_ROLE", widen(role).c_str());
    const BOOL started = CreateProcessW(program, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &process);
    SetEnvironmentVariableW(L"PAGORA_CHILD_ROLE", nullptr);
    CloseHandle(write_end);
    if (!started) {
        CloseHandle(read_end);
        return run;
    }
    // Reads the output as it comes, so that a chatty child never blocks.
    auto drain = [&] {
        DWORD available = 0;
        while (PeekNamedPipe(read_end, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
            char buffer[4096];
            DWORD got = 0;
            if (!ReadFile(read_end, buffer, std::min<DWORD>(available, sizeof buffer), &got, nullptr) || got == 0) break;
            run.output.append(buffer, got);
        }
    };
    run.finished = pump_messages_until(
        [&] {
            drain();
            return WaitForSingleObject(process.hProcess, 0) == WAIT_OBJECT_0;
        },
        limit);
    drain();
    if (!run.finished) TerminateProcess(process.hProcess, 99);
    GetExitCodeProcess(process.hProcess, &run.exit_code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    CloseHandle(read_end);
    return run;
}

}  // namespace pagora::testing
