/*
 * Tests how DesktopColorScheme turns the per-user AppsUseLightTheme registry value into a
 * ColorSchemePreference and reports it through its callback. The tests write and delete that value
 * under HKEY_CURRENT_USER, so they change the running user's real setting and try to remove the
 * key at the end. Reports arrive on the main loop, so each reporting test opens the display first
 * and pumps this thread's messages while it waits.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "platform/desktop_color_scheme.h"
#include "platform/main_loop.h"
#include "platform_windows/child_process.h"

namespace pagora {
namespace {

using namespace std::chrono_literals;
using testing::pump_messages_until;

constexpr wchar_t kPersonalize[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";

void set_light_theme(DWORD value) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme", REG_DWORD, &value, sizeof value),
              ERROR_SUCCESS);
}

void remove_personalize_key() {
    // Errors are ignored, so this can run when the value or the key is already gone.
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
    RegDeleteKeyW(HKEY_CURRENT_USER, kPersonalize);
}

TEST(RegistryColorScheme, ReadsTheRegistryValue) {
    EXPECT_EQ(color_scheme_from_light_theme(std::nullopt), ColorSchemePreference::none);
    EXPECT_EQ(color_scheme_from_light_theme(0), ColorSchemePreference::dark);
    EXPECT_EQ(color_scheme_from_light_theme(1), ColorSchemePreference::light);
    // Any nonzero value counts as light, as 7 shows; 0 means dark, and an absent value means no
    // preference.
    EXPECT_EQ(color_scheme_from_light_theme(7), ColorSchemePreference::light);
}

TEST(RegistryColorScheme, HearsTheValueAndEveryChangeUntilItEnds) {
    ASSERT_TRUE(open_display());
    remove_personalize_key();
    std::vector<ColorSchemePreference> heard;
    // hears(n) dispatches messages for up to ten seconds until at least n reports have arrived,
    // and returns false if they have not.
    auto hears = [&](std::size_t count) { return pump_messages_until([&] { return heard.size() >= count; }, 10s); };
    {
        DesktopColorScheme scheme([&](ColorSchemePreference preference) { heard.push_back(preference); });
        // No key yet: no preference.
        ASSERT_TRUE(hears(1));
        // The key made while the program runs is seen, and each change.
        set_light_theme(0);
        ASSERT_TRUE(hears(2));
        set_light_theme(1);
        ASSERT_TRUE(hears(3));
        // Deleting only the value, with the key left in place, is reported as none again.
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kPersonalize, L"AppsUseLightTheme");
        ASSERT_TRUE(hears(4));
        set_light_theme(0);
        ASSERT_TRUE(hears(5));
    }
    EXPECT_EQ(heard, (std::vector<ColorSchemePreference>{ColorSchemePreference::none, ColorSchemePreference::dark,
                                                          ColorSchemePreference::light, ColorSchemePreference::none,
                                                          ColorSchemePreference::dark}));
    // Nothing is heard once it has ended, not even a report already on its way.
    set_light_theme(1);
    // Pumps for 300 ms with nothing to wait for, so that any report still queued would be
    // delivered and counted.
    pump_messages_until([] { return false; }, 300ms);
    EXPECT_EQ(heard.size(), 5u);
    remove_personalize_key();
}

TEST(RegistryColorScheme, StartsFromTheValueAlreadySet) {
    ASSERT_TRUE(open_display());
    set_light_theme(1);
    std::vector<ColorSchemePreference> heard;
    DesktopColorScheme scheme([&](ColorSchemePreference preference) { heard.push_back(preference); });
    // Returns to the pump: the one report for the value already set is the only one, with no extra
    // none before it.
    EXPECT_TRUE(heard.empty());  // heard on the main loop, not inside the constructor
    ASSERT_TRUE(pump_messages_until([&] { return !heard.empty(); }, 10s));
    EXPECT_EQ(heard, (std::vector<ColorSchemePreference>{ColorSchemePreference::light}));
    remove_personalize_key();
}

}  // namespace
}  // namespace pagora
