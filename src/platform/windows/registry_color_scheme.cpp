// The colour scheme from the user's registry. A thread of its own waits for
// changes under the key that holds the value (or the nearest key above it
// that exists) and hands each new value to the main loop, where the listener
// hears it unless the watch has ended meanwhile.

#include <windows.h>

#include <thread>

#include "platform/desktop_color_scheme.h"
#include "platform/main_loop.h"

namespace pagora {

namespace {

// The key that holds the value, then the keys above it: a user who never
// chose a theme may have none of the lower ones yet.
constexpr const wchar_t* kWatchedKeys[] = {
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes",
    L"Software\\Microsoft\\Windows\\CurrentVersion",
};
constexpr wchar_t kLightThemeValue[] = L"AppsUseLightTheme";

std::optional<std::uint32_t> read_light_theme() {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CURRENT_USER, kWatchedKeys[0], kLightThemeValue, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

// The lowest of the watched keys that exists; its whole subtree is watched,
// so that the keys below it are seen when they are made.
HKEY open_watched_key() {
    for (const wchar_t* name : kWatchedKeys) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, name, 0, KEY_NOTIFY, &key) == ERROR_SUCCESS) return key;
    }
    return nullptr;
}

}  // namespace

ColorSchemePreference color_scheme_from_light_theme(std::optional<std::uint32_t> value) {
    if (!value) return ColorSchemePreference::none;
    return *value == 0 ? ColorSchemePreference::dark : ColorSchemePreference::light;
}

struct DesktopColorScheme::Watch {
    Listener listener;
    // Main thread only: set false by the destructor, read by posted reports.
    bool listening = true;
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread thread;

    ~Watch() {
        if (stop != nullptr) CloseHandle(stop);
    }

    void post(const std::shared_ptr<Watch>& self, ColorSchemePreference preference) {
        post_to_main_loop([self, preference] {
            if (self->listening && self->listener) self->listener(preference);
        });
    }

    // The watching thread: arms the change notice before each read, so that
    // no change between a read and the next wait is missed.
    static void run(std::shared_ptr<Watch> self) {
        const HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        std::optional<ColorSchemePreference> reported;
        for (;;) {
            const HKEY watched = open_watched_key();
            const bool armed = watched != nullptr && changed != nullptr &&
                               RegNotifyChangeKeyValue(watched, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                                       changed, TRUE) == ERROR_SUCCESS;
            const ColorSchemePreference now = color_scheme_from_light_theme(read_light_theme());
            if (now != reported) {
                reported = now;
                self->post(self, now);
            }
            // Without a key to watch, the value read is the only one.
            const HANDLE waits[] = {self->stop, changed};
            const DWORD woke = WaitForMultipleObjects(armed ? 2 : 1, waits, FALSE, INFINITE);
            if (watched != nullptr) RegCloseKey(watched);
            if (woke != WAIT_OBJECT_0 + 1) break;
        }
        if (changed != nullptr) CloseHandle(changed);
    }
};

DesktopColorScheme::DesktopColorScheme(Listener listener) : m_watch(std::make_shared<Watch>()) {
    m_watch->listener = std::move(listener);
    m_watch->thread = std::thread(&Watch::run, m_watch);
}

DesktopColorScheme::~DesktopColorScheme() {
    m_watch->listening = false;
    SetEvent(m_watch->stop);
    m_watch->thread.join();
}

}  // namespace pagora
