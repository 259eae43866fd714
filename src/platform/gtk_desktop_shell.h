#pragma once
// The desktop shell over GTK 3: native panels and message boxes parented to
// the window, links through the system's handlers, the file manager over its
// D-Bus interface, and the window's own state. Main thread only.

#include <gtk/gtk.h>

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
    GtkWindow* m_window;
    // The toolkit's dark preference as the system set it, restored to follow the system.
    gboolean m_system_prefers_dark = FALSE;
};

}  // namespace pagora
