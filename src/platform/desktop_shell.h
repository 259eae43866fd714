#pragma once
// What the page may ask of the desktop around it: native panels and message
// boxes, links and the file manager, and the window "main". Implemented over
// GTK by GtkDesktopShell and by a recording fake in tests.
//
// Every call runs on the main thread; calls that wait for the user or the
// system answer through their callback, on the main thread, exactly once.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/result.h"

namespace pagora {

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot, matched without regard to case
};

struct OpenPanelOptions {
    bool multiple = false;
    std::string title;
    std::vector<FileFilter> filters;
};

enum class MessageKind { info, warning, error };

struct MessageBoxOptions {
    std::string message;
    std::string title;
    MessageKind kind = MessageKind::info;
    std::string ok_label;
    std::string cancel_label;  // used by questions only
};

enum class WindowTheme { light, dark };

class DesktopShell {
public:
    virtual ~DesktopShell() = default;

    // The chosen paths; an empty list when the panel was cancelled.
    virtual void choose_files(const OpenPanelOptions& options, std::function<void(std::vector<std::string>)> done) = 0;
    virtual void show_message(const MessageBoxOptions& options, std::function<void()> done) = 0;
    // True when the user chose the OK button.
    virtual void ask(const MessageBoxOptions& options, std::function<void(bool)> done) = 0;
    // Hands the address to the system's handler for its scheme.
    virtual void open_uri(const std::string& uri, std::function<void(Status)> done) = 0;
    // Shows the file selected in the file manager (or at least its folder).
    virtual void reveal_file(const std::string& path, std::function<void(Status)> done) = 0;

    virtual void set_title(const std::string& title) = 0;
    // nullopt follows the system's setting.
    virtual void set_theme(std::optional<WindowTheme> theme) = 0;
    virtual void toggle_maximize() = 0;
    virtual void set_fullscreen(bool fullscreen) = 0;
    virtual void set_focus() = 0;
};

}  // namespace pagora
