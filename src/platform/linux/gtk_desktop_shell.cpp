/*
 * Implements the desktop shell over GTK 3 and GIO: file panels and message dialogs parented to the
 * window, URIs launched through the default handler, files revealed through the FileManager1 D-Bus
 * interface, and the window's theme. Each asynchronous operation moves its callback into a heap
 * object. The single completion callback takes that object back into a unique_ptr, so it is freed
 * on every path. apply_theme chooses the theme in order: the explicit window theme, then the
 * desktop's colour scheme reported by DesktopColorScheme, then the toolkit's dark setting read at
 * construction.
 */
#include "platform/linux/gtk_desktop_shell.h"

#include <memory>
#include <utility>

#include "platform/file_patterns.h"
#include "platform/linux/gobject_ptr.h"

namespace pagora {

namespace {

// MessageKind::info falls through to the information type below.
GtkMessageType message_type(MessageKind kind) {
    switch (kind) {
        case MessageKind::warning: return GTK_MESSAGE_WARNING;
        case MessageKind::error: return GTK_MESSAGE_ERROR;
        case MessageKind::info: break;
    }
    return GTK_MESSAGE_INFO;
}

GtkWidget* new_message_dialog(GtkWindow* parent, const MessageBoxOptions& options) {
    // No buttons are created here; callers add their own, with their own labels and response
    // codes.
    GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                               message_type(options.kind), GTK_BUTTONS_NONE, "%s",
                                               options.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());
    return dialog;
}

// Connects a one-shot "response" handler that owns `callback` until it runs.
template <typename Callback>
void on_response(gpointer dialog, Callback callback) {
    // The heap copy is the handler's data, and the handler deletes it after running once. The
    // unary + turns the captureless lambda into the plain function pointer that G_CALLBACK needs.
    auto* owned = new Callback(std::move(callback));
    g_signal_connect_data(
        dialog, "response",
        G_CALLBACK(+[](gpointer source, gint response, gpointer data) {
            auto* callback = static_cast<Callback*>(data);
            // Disconnect first, so that the destroy that follows cannot run it twice.
            g_signal_handlers_disconnect_by_data(source, data);
            (*callback)(source, response);
            delete callback;
        }),
        owned, nullptr, GConnectFlags(0));
}

// Keeps the callback and the error prefix alive until launch_uri's completion callback runs.
struct Launch {
    std::function<void(Status)> done;
    std::string what;
};

// `what` prefixes any error message. For example, opening U fails with "cannot open U: " followed
// by GIO's message, or "unknown error" when no GError came back.
void launch_uri(const std::string& uri, std::function<void(Status)> done, std::string what) {
    auto* launch = new Launch{std::move(done), std::move(what)};
    g_app_info_launch_default_for_uri_async(
        uri.c_str(), nullptr, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Launch> launch(static_cast<Launch*>(data));
            GError* raw_error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &raw_error)) {
                launch->done({});
                return;
            }
            GErrorPtr error(raw_error);
            launch->done(fail(launch->what + ": " + (error ? error->message : "unknown error")));
        },
        launch);
}

struct Reveal {
    std::string path;
    std::function<void(Status)> done;
};

void reveal_folder_instead(std::unique_ptr<Reveal> reveal) {
    GCharPtr folder(g_path_get_dirname(reveal->path.c_str()));
    GCharPtr uri(g_filename_to_uri(folder.get(), nullptr, nullptr));
    if (!uri) {
        reveal->done(fail("cannot reveal " + reveal->path));
        return;
    }
    launch_uri(uri.get(), std::move(reveal->done), "cannot reveal " + reveal->path);
}

}  // namespace

// Reads the toolkit's dark preference before apply_theme ever sets it, so apply_theme can restore
// it. The DesktopColorScheme listener runs later from the main loop and applies the theme again.
GtkDesktopShell::GtkDesktopShell(GtkWindow* window) : m_window(window) {
    if (GtkSettings* settings = gtk_settings_get_default()) {
        g_object_get(settings, "gtk-application-prefer-dark-theme", &m_system_prefers_dark, nullptr);
    }
    // The listener captures this. The shell owns the DesktopColorScheme, whose destructor cancels
    // its pending work.
    m_desktop_scheme = std::make_unique<DesktopColorScheme>([this](ColorSchemePreference preference) {
        m_desktop_preference = preference;
        apply_theme();
    });
}

void GtkDesktopShell::choose_files(const OpenPanelOptions& options, std::function<void(std::vector<std::string>)> done) {
    // An empty title is passed as null rather than as an empty string.
    GtkFileChooserNative* panel = gtk_file_chooser_native_new(options.title.empty() ? nullptr : options.title.c_str(),
                                                              m_window, GTK_FILE_CHOOSER_ACTION_OPEN, "_Open", "_Cancel");
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(panel), options.multiple);
    for (const FileFilter& filter : options.filters) {
        GtkFileFilter* gtk_filter = gtk_file_filter_new();
        gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
        for (const std::string& extension : filter.extensions) {
            // Each extension adds one pattern to the filter, and each filter is offered separately
            // in the panel.
            gtk_file_filter_add_pattern(gtk_filter, extension_pattern(extension).c_str());
        }
        gtk_file_chooser_add_filter(GTK_FILE_CHOOSER(panel), gtk_filter);
    }
    on_response(panel, [done = std::move(done)](gpointer source, gint response) {
        // The panel is done with once it has answered.
        const GObjectPtr<GtkFileChooserNative> panel(GTK_FILE_CHOOSER_NATIVE(source));
        std::vector<std::string> paths;
        // A cancelled or dismissed panel answers with an empty list.
        if (response == GTK_RESPONSE_ACCEPT) {
            GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(panel.get()));
            for (GSList* item = files; item != nullptr; item = item->next) {
                paths.emplace_back(static_cast<const char*>(item->data));
            }
            g_slist_free_full(files, g_free);
        }
        done(std::move(paths));
    });
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(panel));
}

void GtkDesktopShell::show_message(const MessageBoxOptions& options, std::function<void()> done) {
    GtkWidget* dialog = new_message_dialog(m_window, options);
    gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.c_str(), GTK_RESPONSE_OK);
    on_response(dialog, [done = std::move(done)](gpointer source, gint) {
        // The dialog is destroyed before the caller's callback runs, whatever the response was.
        gtk_widget_destroy(GTK_WIDGET(source));
        done();
    });
    gtk_widget_show(dialog);
}

void GtkDesktopShell::ask(const MessageBoxOptions& options, std::function<void(bool)> done) {
    GtkWidget* dialog = new_message_dialog(m_window, options);
    gtk_dialog_add_button(GTK_DIALOG(dialog), options.cancel_label.c_str(), GTK_RESPONSE_CANCEL);
    gtk_dialog_add_button(GTK_DIALOG(dialog), options.ok_label.c_str(), GTK_RESPONSE_OK);
    // Only the OK response answers true. Cancel, closing the dialog, or any other response answers
    // false.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
    on_response(dialog, [done = std::move(done)](gpointer source, gint response) {
        gtk_widget_destroy(GTK_WIDGET(source));
        done(response == GTK_RESPONSE_OK);
    });
    gtk_widget_show(dialog);
}

void GtkDesktopShell::open_uri(const std::string& uri, std::function<void(Status)> done) {
    launch_uri(uri, std::move(done), "cannot open " + uri);
}

void GtkDesktopShell::reveal_file(const std::string& path, std::function<void(Status)> done) {
    auto reveal = std::make_unique<Reveal>(Reveal{path, std::move(done)});
    // First asks for the session bus, then calls ShowItems on FileManager1 with a 5000 ms timeout.
    // No bus, a path that cannot become a file URI, or an error reply all lead to opening the
    // parent folder instead. The Reveal is released into each callback in turn, and taken back by
    // the last one.
    g_bus_get(
        G_BUS_TYPE_SESSION, nullptr,
        +[](GObject*, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
            GObjectPtr<GDBusConnection> bus(g_bus_get_finish(result, nullptr));
            GCharPtr uri(g_filename_to_uri(reveal->path.c_str(), nullptr, nullptr));
            if (!bus || !uri) {
                reveal_folder_instead(std::move(reveal));
                return;
            }
            // ShowItems takes a null-terminated list of URIs (^as) and a startup id, sent empty
            // here.
            const gchar* uris[] = {uri.get(), nullptr};
            g_dbus_connection_call(
                bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
                +[](GObject* source, GAsyncResult* call, gpointer data) {
                    std::unique_ptr<Reveal> reveal(static_cast<Reveal*>(data));
                    const GOwned<GVariant, g_variant_unref> reply{
                        g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), call, nullptr)};
                    if (!reply) {
                        reveal_folder_instead(std::move(reveal));
                        return;
                    }
                    // A reply with no error counts as success, whatever its content.
                    reveal->done({});
                },
                reveal.release());
        },
        reveal.release());
}

void GtkDesktopShell::set_title(const std::string& title) { gtk_window_set_title(m_window, title.c_str()); }

void GtkDesktopShell::set_theme(std::optional<WindowTheme> theme) {
    m_theme = theme;
    apply_theme();
}

// For example, with no window theme and a dark desktop the result is dark. With no window theme
// and a desktop reporting none, it is the value read at construction. A set window theme always
// wins.
void GtkDesktopShell::apply_theme() {
    GtkSettings* settings = gtk_settings_get_default();
    if (settings == nullptr) return;
    gboolean dark = m_system_prefers_dark;
    if (m_theme) {
        dark = *m_theme == WindowTheme::dark;
    } else if (m_desktop_preference != ColorSchemePreference::none) {
        dark = m_desktop_preference == ColorSchemePreference::dark;
    }
    // The page's "prefers-color-scheme" follows this setting.
    g_object_set(settings, "gtk-application-prefer-dark-theme", dark, nullptr);
}

void GtkDesktopShell::toggle_maximize() {
    // Toggles from the window's current state, so two calls restore the original state.
    if (gtk_window_is_maximized(m_window)) gtk_window_unmaximize(m_window);
    else gtk_window_maximize(m_window);
}

void GtkDesktopShell::set_fullscreen(bool fullscreen) {
    if (fullscreen) gtk_window_fullscreen(m_window);
    else gtk_window_unfullscreen(m_window);
}

void GtkDesktopShell::set_focus() { gtk_window_present(m_window); }

}  // namespace pagora
