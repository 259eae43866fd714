// The main loop over the thread's Win32 message queue. Jobs from other
// threads travel through a queue of our own and wake a message-only window of
// the main thread; a window rather than a thread message, because the modal
// loops of the system (moving a window, a message box) dispatch window
// messages but drop thread messages.

#include <windows.h>

#include <deque>
#include <mutex>

#include "platform/main_loop.h"

namespace pagora {

namespace {

constexpr UINT kRunJobs = WM_APP + 1;
constexpr wchar_t kClassName[] = L"pagora-main-loop";

struct Jobs {
    std::mutex mutex;
    std::deque<std::function<void()>> queue;
    HWND window = nullptr;  // set once, on the main thread
    bool wake_pending = false;
};

Jobs& jobs() {
    static Jobs instance;
    return instance;
}

// Runs the jobs queued before this wake-up; those queued while they run get
// a wake-up of their own, so a job never runs inside the job that posted it.
void run_queued_jobs() {
    std::deque<std::function<void()>> taken;
    {
        std::lock_guard lock(jobs().mutex);
        taken.swap(jobs().queue);
        jobs().wake_pending = false;
    }
    for (auto& job : taken) job();
}

LRESULT CALLBACK main_loop_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == kRunJobs) {
        run_queued_jobs();
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
}

// Wakes the main thread; the caller holds the queue's lock.
void wake_locked(Jobs& state) {
    if (state.window == nullptr || state.wake_pending || state.queue.empty()) return;
    if (PostMessageW(state.window, kRunJobs, 0, 0)) state.wake_pending = true;
}

}  // namespace

bool open_display() {
    Jobs& state = jobs();
    {
        std::lock_guard lock(state.mutex);
        if (state.window != nullptr) return true;
    }
    WNDCLASSEXW window_class{};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = &main_loop_procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = kClassName;
    if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    if (window == nullptr) return false;
    std::lock_guard lock(state.mutex);
    state.window = window;
    // Jobs posted before the loop could be woken.
    wake_locked(state);
    return true;
}

void run_main_loop() {
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

void quit_main_loop() { PostQuitMessage(0); }

void post_to_main_loop(std::function<void()> job) {
    Jobs& state = jobs();
    std::lock_guard lock(state.mutex);
    state.queue.push_back(std::move(job));
    wake_locked(state);
}

}  // namespace pagora
