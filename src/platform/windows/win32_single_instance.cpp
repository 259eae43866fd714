// Single instance over a named mutex and a message-only window. The first
// instance is the process that owns the mutex; a later launch finds the
// window by class and title and sends it the hand-off as WM_COPYDATA.
//
// Any process on the desktop can send a window message, so the window takes
// a hand-off only with the data tag 1542, a whole well-formed message, and a
// sending window whose process runs as this user in this session; a later
// launch, likewise, hands its paths only to a window of its own user.

#include <windows.h>

#include <deque>
#include <utility>

#include "platform/hand_off_message.h"
#include "platform/single_instance.h"
#include "platform/windows/wide_text.h"

namespace pagora {

namespace {

constexpr ULONG_PTR kHandOffTag = 1542;
// Posted to the window itself: the queued hand-offs are delivered outside
// the sender's WM_COPYDATA, which then need not wait for them.
constexpr UINT kDeliver = WM_APP + 1;

std::wstring mutex_name(std::string_view identifier) { return L"Local\\" + widen(identifier) + L"-sim"; }
std::wstring class_name(std::string_view identifier) { return widen(identifier) + L"-sic"; }
std::wstring window_title(std::string_view identifier) { return widen(identifier) + L"-siw"; }

struct HandleClose {
    void operator()(HANDLE handle) const {
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};
using Handle = std::unique_ptr<void, HandleClose>;

// The SID of the user a process token runs as, copied out of the token.
std::optional<std::vector<BYTE>> token_user(HANDLE process) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return std::nullopt;
    const Handle token(raw);
    DWORD size = 0;
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size == 0) return std::nullopt;
    std::vector<BYTE> buffer(size);
    if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return std::nullopt;
    const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
    if (!IsValidSid(sid)) return std::nullopt;
    const BYTE* first = static_cast<const BYTE*>(sid);
    return std::vector<BYTE>(first, first + GetLengthSid(sid));
}

// True when the window belongs to a process of this user in this session.
bool window_of_this_user(HWND window) {
    DWORD process_id = 0;
    if (window == nullptr || GetWindowThreadProcessId(window, &process_id) == 0 || process_id == 0) return false;
    if (process_id == GetCurrentProcessId()) return true;
    DWORD own_session = 0;
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &own_session) || !ProcessIdToSessionId(process_id, &session) ||
        session != own_session) {
        return false;
    }
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process_id));
    if (!process) return false;
    const auto theirs = token_user(process.get());
    const auto ours = token_user(GetCurrentProcess());
    return theirs && ours && *theirs == *ours;
}

}  // namespace

struct SingleInstance::Native {
    Handle mutex;
    HWND window = nullptr;
    HandOffReceiver receiver;
    std::deque<std::vector<std::string>> pending;

    ~Native() {
        if (window != nullptr) DestroyWindow(window);
        if (mutex) ReleaseMutex(mutex.get());
    }

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
        auto* self = reinterpret_cast<Native*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr) return DefWindowProcW(window, message, wparam, lparam);
        if (message == WM_COPYDATA) return self->take(reinterpret_cast<HWND>(wparam),
                                                      reinterpret_cast<const COPYDATASTRUCT*>(lparam));
        if (message == kDeliver) {
            self->deliver();
            return 0;
        }
        return DefWindowProcW(window, message, wparam, lparam);
    }

    LRESULT take(HWND sender, const COPYDATASTRUCT* data) {
        if (data == nullptr || data->dwData != kHandOffTag || data->cbData > kMaxHandOffBytes) return FALSE;
        if (data->cbData > 0 && data->lpData == nullptr) return FALSE;
        if (!window_of_this_user(sender)) return FALSE;
        bool malformed = false;
        auto fields = decode_hand_off({static_cast<const char*>(data->lpData), data->cbData}, malformed);
        // The message arrives in one piece, so one that is not whole never will be.
        if (malformed || !fields) return FALSE;
        pending.push_back(std::move(*fields));
        PostMessageW(window, kDeliver, 0, 0);
        return TRUE;
    }

    void deliver() {
        while (!pending.empty()) {
            std::vector<std::string> fields = std::move(pending.front());
            pending.pop_front();
            std::string folder = std::move(fields.front());
            fields.erase(fields.begin());
            if (receiver) receiver(std::move(folder), std::move(fields));
        }
    }

    // The invisible window that later launches look for; false when it
    // cannot be made.
    bool open_window(std::string_view identifier) {
        const std::wstring cls = class_name(identifier);
        WNDCLASSEXW window_class{};
        window_class.cbSize = sizeof window_class;
        window_class.lpfnWndProc = &procedure;
        window_class.hInstance = GetModuleHandleW(nullptr);
        window_class.lpszClassName = cls.c_str();
        if (!RegisterClassExW(&window_class) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
        window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT, cls.c_str(),
                                 window_title(identifier).c_str(), WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        if (window == nullptr) return false;
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        return true;
    }
};

SingleInstance::SingleInstance(std::unique_ptr<Native> native) : m_native(std::move(native)) {}

SingleInstance::~SingleInstance() = default;

std::unique_ptr<SingleInstance> SingleInstance::acquire(std::string_view identifier, HandOffReceiver on_hand_off) {
    return acquire_when_free(identifier, std::move(on_hand_off), std::chrono::milliseconds(0));
}

// Owns the mutex within `wait` and opens the window: the first instance.
std::unique_ptr<SingleInstance> SingleInstance::acquire_when_free(std::string_view identifier,
                                                                  HandOffReceiver on_hand_off,
                                                                  std::chrono::milliseconds wait) {
    auto native = std::make_unique<Native>();
    Handle mutex(CreateMutexW(nullptr, FALSE, mutex_name(identifier).c_str()));
    if (!mutex) return nullptr;
    const DWORD waited = WaitForSingleObject(mutex.get(), static_cast<DWORD>(wait.count()));
    // An abandoned mutex belonged to an instance that ended without letting
    // go: it is ours now all the same.
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) return nullptr;
    native->mutex = std::move(mutex);
    native->receiver = std::move(on_hand_off);
    if (!native->open_window(identifier)) return nullptr;
    return std::unique_ptr<SingleInstance>(new SingleInstance(std::move(native)));
}

void SingleInstance::stop_listening() {
    if (m_native->window == nullptr) return;
    DestroyWindow(m_native->window);
    m_native->window = nullptr;
}

ForwardOutcome forward_to_first_instance(std::string_view identifier, const std::string& working_folder,
                                         const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds timeout) {
    const HWND target =
        FindWindowExW(HWND_MESSAGE, nullptr, class_name(identifier).c_str(), window_title(identifier).c_str());
    // Only hand paths to a process of our own user.
    if (target == nullptr || !window_of_this_user(target)) return ForwardOutcome::no_first_instance;
    DWORD process_id = 0;
    GetWindowThreadProcessId(target, &process_id);
    // The running instance raises its window for these files.
    AllowSetForegroundWindow(process_id);

    const std::string message = encode_hand_off(working_folder, hand_off_arguments(arguments));
    if (message.size() > kMaxHandOffBytes) return ForwardOutcome::unanswered;
    // WM_COPYDATA names its sender by a window; the receiver checks whose it is.
    const HWND sender = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    if (sender == nullptr) return ForwardOutcome::unanswered;
    COPYDATASTRUCT data{};
    data.dwData = kHandOffTag;
    data.cbData = static_cast<DWORD>(message.size());
    data.lpData = const_cast<char*>(message.data());
    DWORD_PTR answer = FALSE;
    const LRESULT sent =
        SendMessageTimeoutW(target, WM_COPYDATA, reinterpret_cast<WPARAM>(sender), reinterpret_cast<LPARAM>(&data),
                            SMTO_ABORTIFHUNG | SMTO_ERRORONEXIT, static_cast<UINT>(timeout.count()), &answer);
    DestroyWindow(sender);
    if (sent != 0 && answer == TRUE) return ForwardOutcome::taken;
    // The window went away meanwhile: its instance has closed.
    if (!IsWindow(target)) return ForwardOutcome::no_first_instance;
    return ForwardOutcome::unanswered;
}

}  // namespace pagora
