#pragma once
// The desktop shell over GTK 3: native panels and message boxes parented to
// the window, links through the system's handlers, the file manager over its
// D-Bus interface, and the window's own state, whose "system" theme follows
// the desktop's colour scheme as it changes. Main thread only.

#include <gtk/gtk.h>

#include <memory>
#include <optional>

#include "platform/desktop_color_scheme.h"
#include "platform/desktop_shell.h"

namespace pagora {

class GtkDesktopShell : public DesktopShell {
public:
    // The window must outlive the shell.
    explicit GtkDesktopShell(GtkWindow* window);

    void choose_files(const OpenPanelOptions& options, std::function<void(std::vector<std::string>)> done) override;
    void show_message(const MessageBoxOptions& options, std::function<void()> done) override;
    void ask(const MessageBoxOptions& options, std::function<void(bool)> done) override;
    void open_uri(const std::string& uri, std::function<void(Status)> done) override;
    void reveal_file(const std::string& path, std::function<void(Status)> done) override;
    void set_title(const std::string& title) override;
    void set_theme(std::optional<WindowTheme> theme) override;
    void toggle_maximize() override;
    void set_fullscreen(bool fullscreen) override;
    void set_focus() override;

private:
    // The window's own theme, or the desktop's while it follows the system.
    void apply_theme();

    GtkWindow* m_window;
    // The toolkit's dark preference as the system set it, restored to follow
    // the system when the desktop states no preference of its own.
    gboolean m_system_prefers_dark = FALSE;
    std::optional<WindowTheme> m_theme;  // nothing: follow the system
    ColorSchemePreference m_desktop_preference = ColorSchemePreference::none;
    std::unique_ptr<DesktopColorScheme> m_desktop_scheme;
};

}  // namespace pagora
