/*
 * Builds the program's window: a GTK toplevel holding a WebKitGTK view with its own web context.
 * The context serves the app and request schemes through handlers, keeps navigation on the app's
 * origin, and forwards drags, page messages and process ends. MainWindow forwards each call to
 * Impl, whose static signal handlers get Impl as their data. Closing runs the page's save hook and
 * destroys the window when it answers or after a timeout. The destroy handler then clears m_window
 * and m_view, so later calls see a closed window. When the web process ends, the start page
 * reloads with a marker fragment, paced by ViewRestarts.
 */
#include "platform/linux/main_window.h"

#include <gio/gunixfdlist.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/linux/gobject_ptr.h"
#include "platform/linux/gtk_desktop_shell.h"
#include "platform/page_messages.h"
#include "platform/linux/web_view_scheme.h"
#include "platform/linux/web_painting.h"
#include "platform/linux/web_view_tooltips.h"
#include "platform/view_restarts.h"

namespace pagora {

namespace {

constexpr double kMemoryPollSeconds = 300.0;

// Null text never matches, so a view without a URI never counts as one of the app's pages.
bool starts_with(const char* text, const std::string& prefix) {
    return text != nullptr && std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

// Decodes PNG bytes with a pixbuf loader; empty input or a decoding failure gives no icon. The
// loader holds the pixbuf, so the result takes its own reference before the loader is released.
GObjectPtr<GdkPixbuf> decode_icon(const std::vector<std::uint8_t>& png) {
    if (png.empty()) return nullptr;
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    if (gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        return retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
    }
    // The loader is closed even when writing failed, and the error from this close is ignored.
    gdk_pixbuf_loader_close(loader.get(), nullptr);
    return nullptr;
}

}  // namespace

// The toolkit's side of the window: its objects, and the handlers of their
// signals, which get this as their data.
struct MainWindow::Impl {
    Impl(MainWindowOptions options, MainWindowHandlers handlers);
    ~Impl();
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    void show();
    void run_on_app_page(const std::string& script);
    void raise();
    void send_file_to_app_page(std::uint64_t answer_id, int fd, std::uint64_t size,
                               std::function<void(FileDelivery, std::string reason)> done);
    bool is_app_uri(const char* uri) const;

    static void on_scheme_request(WebKitURISchemeRequest* request, gpointer self);
    static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
    static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
    static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self);
    static gboolean on_page_message(WebKitWebView*, WebKitUserMessage* message, gpointer self);
    static void on_automation_started(WebKitWebContext*, WebKitAutomationSession*, gpointer self);
    static gboolean on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
    static void on_drag_leave(GtkWidget*, GdkDragContext*, guint time, gpointer self);
    static gboolean on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint time, gpointer self);
    static void on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint, gpointer self);
    static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
    static void on_last_save_done(GObject* view, GAsyncResult* result, gpointer self);

    // Closing asks the page for its last save and waits for it, at most
    // kLastSaveTimeoutMs, before the window goes.
    void close_after_last_save();
    void finish_close();

    // Loads the start page again after the web process ended, at once or
    // when ViewRestarts allows.
    void restart_page();
    void load_restarted_page();

    void report_drop(const std::optional<DropEvent>& event);

    MainWindowOptions m_options;
    MainWindowHandlers m_handlers;
    GObjectPtr<WebKitWebContext> m_context;
    GObjectPtr<WebKitUserContentManager> m_content;
    GtkWidget* m_window = nullptr;  // owned by the toolkit once shown
    WebKitWebView* m_view = nullptr;  // owned by the window
    // Fed by the four drag handlers; its events go to the drop handler through report_drop.
    DropTracker m_drops;
    // The idle source that flushes a held-back leave. It is nonzero while one is queued, so a
    // repeated drag-leave queues nothing more.
    guint m_leave_source = 0;
    // The timer that ends the wait for the page's last save; zero when no wait is running.
    guint m_close_timeout = 0;
    // A delayed restart's timer; at most one waits at a time.
    guint m_restart_source = 0;
    ViewRestarts m_restarts;
    // Set once closing begins. It makes further close requests, and reloads after a process end,
    // do nothing.
    bool m_closing = false;
};

MainWindow::Impl::Impl(MainWindowOptions options, MainWindowHandlers handlers)
    : m_options(std::move(options)), m_handlers(std::move(handlers)) {
    // The website data and the cache go under the configured folders.
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", m_options.data_directory.c_str(), "base-cache-directory",
        m_options.cache_directory.c_str(), nullptr));
    // The web process measures its memory by reading its whole list of
    // mappings on the page's thread. With the heap of a long book being made
    // that read holds the window for most of a second, every thirty seconds
    // by default; it is made every five minutes. The program gives memory
    // back itself whenever a book closes.
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_poll_interval(pressure, kMemoryPollSeconds);
    m_context = adopt(WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data.get(),
                                                      "memory-pressure-settings", pressure, nullptr)));
    webkit_memory_pressure_settings_free(pressure);
    WebKitWebContext* context = m_context.get();
    // The extension folder and its startup data are set only when a folder is configured. The
    // extension receives a dictionary holding one boolean, "automation".
    if (!m_options.page_extension_directory.empty()) {
        webkit_web_context_set_web_extensions_directory(context, m_options.page_extension_directory.c_str());
        GVariantDict page_options;
        g_variant_dict_init(&page_options, nullptr);
        g_variant_dict_insert(&page_options, "automation", "b", m_options.automation ? TRUE : FALSE);
        webkit_web_context_set_web_extensions_initialization_user_data(context, g_variant_dict_end(&page_options));
    }

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Both schemes are marked secure and CORS-enabled and routed to on_scheme_request, which tells
    // them apart by name.
    for (const std::string& scheme : {m_options.app_scheme, m_options.request_scheme}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
        webkit_web_context_register_uri_scheme(context, scheme.c_str(), &MainWindow::Impl::on_scheme_request, this, nullptr);
    }
    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(&MainWindow::Impl::on_automation_started), this);
    }

    m_content = adopt(webkit_user_content_manager_new());
    const std::string pattern = m_options.app_origin + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    const GOwned<WebKitUserScript, webkit_user_script_unref> script{
        webkit_user_script_new(m_options.startup_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr)};
    webkit_user_content_manager_add_script(m_content.get(), script.get());

    const GObjectPtr<WebKitSettings> settings(webkit_settings_new());
    // Pages may not open windows from script, and file: pages get neither cross-file nor universal
    // access.
    webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings.get(), FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings.get(), FALSE);
    compose_only_damage_without_gpu(settings.get());

    // The view is registered with automation only when automation is on. The window becomes its
    // owner when the view is added below.
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                          m_content.get(), "settings", settings.get(), "is-controlled-by-automation",
                                          m_options.automation ? TRUE : FALSE, nullptr));
    if (m_options.automation) {
        // The driver ends its session by closing the view; the page itself may not close the window.
        g_signal_connect(m_view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                             static_cast<Impl*>(self)->close_after_last_save();
                         }),
                         this);
    }
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&MainWindow::Impl::on_load_changed), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(&MainWindow::Impl::on_web_process_terminated), this);
    g_signal_connect(m_view, "user-message-received", G_CALLBACK(&MainWindow::Impl::on_page_message), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&MainWindow::Impl::on_decide_policy), this);
    g_signal_connect(m_view, "drag-motion", G_CALLBACK(&MainWindow::Impl::on_drag_motion), this);
    g_signal_connect(m_view, "drag-leave", G_CALLBACK(&MainWindow::Impl::on_drag_leave), this);
    g_signal_connect(m_view, "drag-drop", G_CALLBACK(&MainWindow::Impl::on_drag_drop), this);
    g_signal_connect(m_view, "drag-data-received", G_CALLBACK(&MainWindow::Impl::on_drag_data), this);

    // The window is built after the view, so the view can be added straight away.
    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_window_set_role(window, "main");
    gtk_window_set_title(window, m_options.title.c_str());
    gtk_window_set_default_size(window, m_options.width, m_options.height);
    GdkGeometry geometry{};
    geometry.min_width = m_options.min_width;
    geometry.min_height = m_options.min_height;
    // Only the minimum size is enforced; the default size is just the initial size.
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    // An icon that fails to decode leaves the window's icon unset here.
    if (const GObjectPtr<GdkPixbuf> icon = decode_icon(m_options.icon_png)) gtk_window_set_icon(window, icon.get());
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    keep_tooltips_with_their_elements(GTK_WIDGET(m_view), m_window);
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&MainWindow::Impl::on_delete), this);
    // When the toolkit destroys the window, and the view with it, both pointers are cleared so
    // every later call sees a closed window. The owner is told last.
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* me = static_cast<Impl*>(self);
                         me->m_window = nullptr;
                         me->m_view = nullptr;
                         if (me->m_handlers.closed) me->m_handlers.closed();
                     }),
                     this);
}

namespace {

// The page's last save of the library (it answers once its writes are done).
constexpr const char* kLastSaveScript =
    "if (typeof window.__pagoraBeforeClose === 'function') await window.__pagoraBeforeClose();";
// After this many milliseconds the window goes, whether or not the page has answered.
constexpr guint kLastSaveTimeoutMs = 2000;
// After the start address of a page loaded again because its process ended.
constexpr const char* kRestartedFragment = "#view-restarted";

}  // namespace

// Returning TRUE stops the toolkit from destroying the window itself; it goes only through
// finish_close.
gboolean MainWindow::Impl::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<Impl*>(self)->close_after_last_save();
    return TRUE;
}

void MainWindow::Impl::close_after_last_save() {
    // A second request while closing, or one after the window has gone, is ignored.
    if (m_window == nullptr || m_closing) return;
    m_closing = true;
    if (m_handlers.closing) m_handlers.closing();
    // Without a view there is no page to wait for.
    if (m_view == nullptr) {
        finish_close();
        return;
    }
    // The timer starts before the call, so a page that never answers still lets the window go.
    m_close_timeout = g_timeout_add(kLastSaveTimeoutMs, +[](gpointer self) -> gboolean {
        auto* me = static_cast<Impl*>(self);
        me->m_close_timeout = 0;
        me->finish_close();
        return G_SOURCE_REMOVE;
    }, this);
    // The save's requests are served by this main loop while it waits.
    webkit_web_view_call_async_javascript_function(m_view, kLastSaveScript, -1, nullptr, nullptr, nullptr, nullptr,
                                                   &MainWindow::Impl::on_last_save_done, this);
}

// An error other than cancellation, such as a failing script, still closes the window: the save is
// waited for, not required.
void MainWindow::Impl::on_last_save_done(GObject* view, GAsyncResult* result, gpointer self) {
    GError* raw_error = nullptr;
    const GObjectPtr<JSCValue> value(
        webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
    const GErrorPtr error(raw_error);
    // Cancelled: the view went first, and the window with it.
    if (g_error_matches(error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    static_cast<Impl*>(self)->finish_close();
}

// Called by whichever of the reply or the timer comes first. Removing the timer, and the destroy
// handler clearing m_window, make the later arrival do nothing.
void MainWindow::Impl::finish_close() {
    if (m_close_timeout != 0) {
        g_source_remove(m_close_timeout);
        m_close_timeout = 0;
    }
    if (m_window != nullptr) gtk_widget_destroy(m_window);
}

// Each source holds a raw this, so all of them are removed first. Disconnecting the window's
// handlers stops destroy from running the closed handler or writing into this Impl while it is
// being torn down.
MainWindow::Impl::~Impl() {
    if (m_close_timeout != 0) g_source_remove(m_close_timeout);
    if (m_leave_source != 0) g_source_remove(m_leave_source);
    if (m_restart_source != 0) g_source_remove(m_restart_source);
    if (m_window != nullptr) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(m_window);
    }
}

// The window is shown before the start address begins loading.
void MainWindow::Impl::show() {
    gtk_widget_show_all(m_window);
    webkit_web_view_load_uri(m_view, m_options.start_uri.c_str());
}

bool MainWindow::Impl::is_app_uri(const char* uri) const { return starts_with(uri, m_options.app_origin + "/"); }

void MainWindow::Impl::run_on_app_page(const std::string& script) {
    // Scripts run only while the view shows an app page; nothing waits for their result.
    if (m_view == nullptr || !is_app_uri(webkit_web_view_get_uri(m_view))) return;
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

void MainWindow::Impl::raise() {
    if (m_window == nullptr) return;
    // Deiconifying and showing before present brings back a window that was minimised or hidden.
    gtk_window_deiconify(GTK_WINDOW(m_window));
    gtk_widget_show(m_window);
    gtk_window_present(GTK_WINDOW(m_window));
}

namespace {

using page_messages::kBookClosed;
using page_messages::kFile;
using page_messages::kFileDone;
using page_messages::kFileFailed;

// Holds the caller's callback until the page's reply arrives.
struct FileSend {
    std::function<void(MainWindow::FileDelivery, std::string)> done;
};

}  // namespace

void MainWindow::Impl::send_file_to_app_page(std::uint64_t answer_id, int fd, std::uint64_t size,
                                       std::function<void(FileDelivery, std::string reason)> done) {
    // Only an app page may receive the file. The caller's descriptor is never closed here.
    if (m_view == nullptr || !is_app_uri(webkit_web_view_get_uri(m_view))) {
        done(FileDelivery::failed, "the window is closed");
        return;
    }
    GError* raw_error = nullptr;
    GObjectPtr<GUnixFDList> fds(g_unix_fd_list_new());
    if (g_unix_fd_list_append(fds.get(), fd, &raw_error) < 0) {  // the list holds its own copy
        GErrorPtr error(raw_error);
        done(FileDelivery::failed, error->message);
        return;
    }
    // The message carries the answer id and the size as two uint64 values, and the descriptor in
    // its fd list.
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
        kFile, g_variant_new("(tt)", static_cast<guint64>(answer_id), static_cast<guint64>(size)), fds.get());
    auto* send = new FileSend{std::move(done)};
    webkit_web_view_send_message_to_page(
        m_view, message, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            std::unique_ptr<FileSend> send(static_cast<FileSend*>(data));
            GError* raw_error = nullptr;
            GObjectPtr<WebKitUserMessage> reply(
                webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
            GErrorPtr error(raw_error);
            // An unhandled message means nothing on the page side took it, which is reported apart
            // from other failures.
            if (!reply) {
                if (g_error_matches(error.get(), WEBKIT_USER_MESSAGE_ERROR, WEBKIT_USER_MESSAGE_UNHANDLED_MESSAGE)) {
                    send->done(FileDelivery::no_receiver, {});
                } else {
                    send->done(FileDelivery::failed, error ? error->message : "the page did not take the file");
                }
                return;
            }
            const char* name = webkit_user_message_get_name(reply.get());
            // A reply named kFileDone means delivered. A reply of kFileFailed with a string
            // parameter is refused with that string; any other reply is refused with a generic
            // reason.
            if (std::strcmp(name, kFileDone) == 0) {
                send->done(FileDelivery::delivered, {});
                return;
            }
            GVariant* reason = webkit_user_message_get_parameters(reply.get());
            const bool has_text = std::strcmp(name, kFileFailed) == 0 && reason != nullptr &&
                                  g_variant_is_of_type(reason, G_VARIANT_TYPE_STRING);
            send->done(FileDelivery::refused, has_text ? g_variant_get_string(reason, nullptr) : "the page did not take the file");
        },
        send);
}

// App-scheme requests are answered at once from the asset handler. Request-scheme requests go to a
// handler that may answer later.
void MainWindow::Impl::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_data) {
    auto* self = static_cast<Impl*>(self_data);
    SchemeRequest described = describe_scheme_request(request);
    const char* scheme = webkit_uri_scheme_request_get_scheme(request);
    if (self->m_options.app_scheme == scheme) {
        finish_scheme_request(request, self->m_handlers.asset(described));
        return;
    }
    // The answer may come later; keep the request alive until then.
    std::shared_ptr<WebKitURISchemeRequest> held = retain(request);
    self->m_handlers.request(std::move(described), [held](SchemeAnswer answer) { finish_scheme_request(held.get(), std::move(answer)); });
}

// Only navigation and new-window decisions are decided here. Any other kind returns FALSE, so
// WebKit's own handling applies.
gboolean MainWindow::Impl::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self_data) {
    auto* self = static_cast<Impl*>(self_data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // about:blank and about:srcdoc count as the app's own, so frames of those kinds may load.
    const bool own = self->is_app_uri(uri) || (uri != nullptr && (std::strcmp(uri, "about:blank") == 0 ||
                                                                  std::strcmp(uri, "about:srcdoc") == 0));
    // An own URI asked for in a new window is still ignored, so no second window opens.
    if (own && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Nothing leaves the app's pages and no second window opens; a link the
    // user followed goes to the system's handler instead.
    const bool followed = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                          (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION &&
                           webkit_navigation_action_is_user_gesture(action));
    webkit_policy_decision_ignore(decision);
    if (followed && !own && uri != nullptr && self->m_handlers.external_link) self->m_handlers.external_link(uri);
    return TRUE;
}

void MainWindow::Impl::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_data) {
    auto* self = static_cast<Impl*>(self_data);
    // Every load start tells the owner that the current page is gone.
    if (event == WEBKIT_LOAD_STARTED && self->m_handlers.page_gone) self->m_handlers.page_gone();
}

// From the program's part in the web process when a book closed: the web
// process's memory cache still holds the closed book's page images, decoded,
// until its capacity or a minute's age pushes them out; only this side can
// empty it. The app's own pages come back from the embedded assets.
gboolean MainWindow::Impl::on_page_message(WebKitWebView*, WebKitUserMessage* message, gpointer self_data) {
    auto* self = static_cast<Impl*>(self_data);
    if (std::strcmp(webkit_user_message_get_name(message), kBookClosed) != 0) return FALSE;
    // Clears only the memory cache, with a timespan of 0, and waits for no completion.
    webkit_website_data_manager_clear(webkit_web_context_get_website_data_manager(self->m_context.get()),
                                      WEBKIT_WEBSITE_DATA_MEMORY_CACHE, 0, nullptr, nullptr, nullptr);
    return TRUE;
}

// The page went with its process, and with it the reader and any book being
// made. The window loads its start page again, which reads the library as it
// was last saved and opens nothing by itself; a closing window just goes.
void MainWindow::Impl::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self_data) {
    auto* self = static_cast<Impl*>(self_data);
    // page_gone and page_ended run even while closing; only the reload is skipped.
    if (self->m_handlers.page_gone) self->m_handlers.page_gone();
    if (self->m_handlers.page_ended) self->m_handlers.page_ended();
    if (self->m_closing || self->m_view == nullptr) return;
    self->restart_page();
}

// The timer's wait rounds up. For example, a start 1.0004 s ahead gives 1001 ms, so the timer
// never fires before ViewRestarts allows.
void MainWindow::Impl::restart_page() {
    if (m_restart_source != 0) return;  // a start already waits
    const auto now = ViewRestarts::Clock::now();
    const auto start = m_restarts.start_after_end(now);
    if (start <= now) {
        load_restarted_page();
        return;
    }
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(start - now);
    m_restart_source = g_timeout_add(
        static_cast<guint>(wait.count()),
        +[](gpointer self_data) -> gboolean {
            auto* self = static_cast<Impl*>(self_data);
            self->m_restart_source = 0;
            // The window may have started closing, or gone, while the timer waited.
            if (!self->m_closing && self->m_view != nullptr) self->load_restarted_page();
            return G_SOURCE_REMOVE;
        },
        this);
}

void MainWindow::Impl::load_restarted_page() {
    // For example, a start address S loads as "S#view-restarted".
    const std::string uri = m_options.start_uri + kRestartedFragment;
    webkit_web_view_load_uri(m_view, uri.c_str());
}

// Describes the app to the automation session. create-web-view answers with the existing view, so
// the driver works in this window rather than a new one.
void MainWindow::Impl::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_data) {
    auto* self = static_cast<Impl*>(self_data);
    const GOwned<WebKitApplicationInfo, webkit_application_info_unref> info{webkit_application_info_new()};
    webkit_application_info_set_name(info.get(), self->m_options.application_name.c_str());
    webkit_application_info_set_version(info.get(), self->m_options.version_major, self->m_options.version_minor,
                                        self->m_options.version_micro);
    webkit_automation_session_set_application_info(session, info.get());
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self_data) {
                         return static_cast<Impl*>(self_data)->m_view;
                     }),
                     self);
}

void MainWindow::Impl::report_drop(const std::optional<DropEvent>& event) {
    if (event && m_handlers.drop) m_handlers.drop(*event);
}

gboolean MainWindow::Impl::on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self_data) {
    auto* self = static_cast<Impl*>(self_data);
    self->report_drop(self->m_drops.motion(x, y));
    return FALSE;  // the web view handles the drag as well
}

// drag-leave only marks the tracker. The idle source reports it once the main loop is idle again,
// so a drop that arrives before then cancels it.
void MainWindow::Impl::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self_data) {
    auto* self = static_cast<Impl*>(self_data);
    self->m_drops.leave();
    if (self->m_leave_source != 0) return;
    self->m_leave_source = g_idle_add(
        +[](gpointer self_data) -> gboolean {
            auto* self = static_cast<Impl*>(self_data);
            self->m_leave_source = 0;
            self->report_drop(self->m_drops.flush_leave());
            return G_SOURCE_REMOVE;
        },
        self);
}

gboolean MainWindow::Impl::on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self_data) {
    auto* self = static_cast<Impl*>(self_data);
    self->report_drop(self->m_drops.drop(x, y));
    return FALSE;
}

void MainWindow::Impl::on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint, guint,
                              gpointer self_data) {
    auto* self = static_cast<Impl*>(self_data);
    std::vector<std::string> uris;
    // When the selection holds no URI list, the list stays empty and data() still receives an
    // empty path list.
    if (const GOwned<gchar*, g_strfreev> list{gtk_selection_data_get_uris(selection)}) {
        for (gchar** item = list.get(); *item != nullptr; ++item) uris.emplace_back(*item);
    }
    self->report_drop(self->m_drops.data(paths_from_uri_list(uris)));
}

MainWindow::MainWindow(MainWindowOptions options, MainWindowHandlers handlers)
    : m_impl(std::make_unique<Impl>(std::move(options), std::move(handlers))) {}

MainWindow::~MainWindow() = default;

void MainWindow::show() { m_impl->show(); }

void MainWindow::run_on_app_page(const std::string& script) { m_impl->run_on_app_page(script); }

void MainWindow::raise() { m_impl->raise(); }

void MainWindow::send_file_to_app_page(std::uint64_t answer_id, int fd, std::uint64_t size,
                                       std::function<void(FileDelivery, std::string reason)> done) {
    m_impl->send_file_to_app_page(answer_id, fd, size, std::move(done));
}

// The shell gets the raw window pointer. Per its header, the window must outlive the shell.
std::unique_ptr<DesktopShell> MainWindow::make_desktop_shell() {
    return std::make_unique<GtkDesktopShell>(GTK_WINDOW(m_impl->m_window));
}

}  // namespace pagora
