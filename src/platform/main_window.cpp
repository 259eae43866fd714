/*
 * Builds a top-level window around a WebKit web view and carries traffic between the page and the
 * program's handlers. The constructor gives the view a web context with its own data folders,
 * registers the app and request schemes, and injects the startup script into the app's origin. It
 * wires the view's signals to static callbacks, which find the MainWindow through their user data.
 * App-scheme requests are answered at once by the asset handler, while request-scheme requests are
 * held until their handler answers. Closing runs the page's last save and destroys the window on
 * its answer or after a timeout. Navigation off the app's pages is refused, and drag events pass
 * through m_drops before the drop handler sees them.
 */
#include "platform/main_window.h"

#include <gio/gunixfdlist.h>
#include <libsoup/soup.h>

#include <cstring>
#include <memory>

namespace pagora {

namespace {

// True only when text is non-null and begins with prefix. An empty prefix matches any non-null
// text.
bool starts_with(const char* text, const std::string& prefix) {
    return text != nullptr && std::strncmp(text, prefix.c_str(), prefix.size()) == 0;
}

// Reads the whole body in 64 KiB chunks. No body gives an empty vector, and the first read of zero
// or less ends the loop.
std::vector<std::uint8_t> read_body(WebKitURISchemeRequest* request) {
    std::vector<std::uint8_t> body;
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    if (stream == nullptr) return body;
    GObjectPtr<GInputStream> owned(stream);
    std::uint8_t chunk[64 * 1024];
    for (;;) {
        const gssize got = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        if (got <= 0) break;
        body.insert(body.end(), chunk, chunk + got);
    }
    return body;
}

// The address is parsed as encoded, so escapes stay in the host and path. An address that does not
// parse leaves the host empty and takes the path WebKit reports. A repeated header name gives one
// entry per value.
SchemeRequest describe_request(WebKitURISchemeRequest* request) {
    SchemeRequest out;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_ENCODED, nullptr)) {
        if (const char* host = g_uri_get_host(parsed)) out.host = host;
        out.path = g_uri_get_path(parsed);
        // Released only after the host and path are copied into strings, because both point into
        // parsed.
        g_uri_unref(parsed);
    } else {
        out.path = webkit_uri_scheme_request_get_path(request);
    }
    if (const char* method = webkit_uri_scheme_request_get_http_method(request)) out.method = method;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            +[](const char* name, const char* value, gpointer data) {
                static_cast<HeaderList*>(data)->emplace_back(name, value);
            },
            &out.headers);
    }
    out.body = read_body(request);
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
        if (const char* page = webkit_web_view_get_uri(view)) out.page_uri = page;
    }
    return out;
}

// The answer's bytes move into a heap vector owned by the GBytes, so they outlive this call until
// the memory stream is done with them.
void finish(WebKitURISchemeRequest* request, SchemeAnswer answer) {
    const gsize length = answer.body.size();
    // The stream reads the answer's own bytes; they go when it is done.
    auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
    GBytes* bytes = g_bytes_new_with_free_func(body->data(), length,
                                               [](gpointer data) { delete static_cast<std::vector<std::uint8_t>*>(data); },
                                               body);
    GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
    // The stream holds its own reference to the bytes, so this one can be dropped now.
    g_bytes_unref(bytes);
    // The length was read before the move emptied answer.body.
    GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
    if (!answer.content_type.empty()) {
        webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers) soup_message_headers_append(headers, name.c_str(), value.c_str());
    webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// Decodes PNG bytes into a pixbuf that the caller must unref. It returns null for empty input, for
// a failed write or close, or when the loader produced no image.
GdkPixbuf* decode_icon(const std::vector<std::uint8_t>& png) {
    if (png.empty()) return nullptr;
    GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
    GdkPixbuf* pixbuf = nullptr;
    if (gdk_pixbuf_loader_write(loader.get(), png.data(), png.size(), nullptr) &&
        gdk_pixbuf_loader_close(loader.get(), nullptr)) {
        pixbuf = gdk_pixbuf_loader_get_pixbuf(loader.get());
        // The loader owns its pixbuf and is released on return, so the returned pixbuf takes its
        // own reference.
        if (pixbuf != nullptr) g_object_ref(pixbuf);
    } else {
        // The loader is closed even after a failed write, so it ends its work before it is
        // released.
        gdk_pixbuf_loader_close(loader.get(), nullptr);
    }
    return pixbuf;
}

}  // namespace

MainWindow::MainWindow(MainWindowOptions options, MainWindowHandlers handlers)
    : m_options(std::move(options)), m_handlers(std::move(handlers)) {
    // Website data and cache go to the folders named in the options.
    GObjectPtr<WebKitWebsiteDataManager> data(webkit_website_data_manager_new(
        "base-data-directory", m_options.data_directory.c_str(), "base-cache-directory",
        m_options.cache_directory.c_str(), nullptr));
    m_context = adopt(webkit_web_context_new_with_website_data_manager(data.get()));
    WebKitWebContext* context = m_context.get();
    if (!m_options.page_extension_directory.empty()) {
        webkit_web_context_set_web_extensions_directory(context, m_options.page_extension_directory.c_str());
    }

    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Both schemes are marked secure and CORS-enabled, and both route to on_scheme_request with
    // this window as the data. The window therefore has to stay alive while the context can still
    // send requests.
    for (const std::string& scheme : {m_options.app_scheme, m_options.request_scheme}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
        webkit_web_context_register_uri_scheme(context, scheme.c_str(), &MainWindow::on_scheme_request, this, nullptr);
    }
    // Automation is enabled only when the options ask for it. In that case the view is also marked
    // as controlled by automation.
    if (m_options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(&MainWindow::on_automation_started), this);
    }

    m_content = adopt(webkit_user_content_manager_new());
    const std::string pattern = m_options.app_origin + "/*";
    const gchar* allow[] = {pattern.c_str(), nullptr};
    WebKitUserScript* script = webkit_user_script_new(m_options.startup_script.c_str(),
                                                      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
    webkit_user_content_manager_add_script(m_content.get(), script);
    // The content manager keeps its own reference to the script.
    webkit_user_script_unref(script);

    WebKitSettings* settings = webkit_settings_new();
    // Scripts may not open windows by themselves, and file URLs get no access to other files or
    // origins.
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);

    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                          m_content.get(), "settings", settings, "is-controlled-by-automation",
                                          m_options.automation ? TRUE : FALSE, nullptr));
    // The view keeps the settings, so this reference can go.
    g_object_unref(settings);
    if (m_options.automation) {
        // The driver ends its session by closing the view; the page itself may not close the window.
        g_signal_connect(m_view, "close", G_CALLBACK(+[](WebKitWebView*, gpointer self) {
                             static_cast<MainWindow*>(self)->close_after_last_save();
                         }),
                         this);
    }
    g_signal_connect(m_view, "load-changed", G_CALLBACK(&MainWindow::on_load_changed), this);
    g_signal_connect(m_view, "web-process-terminated", G_CALLBACK(&MainWindow::on_web_process_terminated), this);
    g_signal_connect(m_view, "decide-policy", G_CALLBACK(&MainWindow::on_decide_policy), this);
    g_signal_connect(m_view, "drag-motion", G_CALLBACK(&MainWindow::on_drag_motion), this);
    g_signal_connect(m_view, "drag-leave", G_CALLBACK(&MainWindow::on_drag_leave), this);
    g_signal_connect(m_view, "drag-drop", G_CALLBACK(&MainWindow::on_drag_drop), this);
    g_signal_connect(m_view, "drag-data-received", G_CALLBACK(&MainWindow::on_drag_data), this);

    m_window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_window_set_role(window, "main");
    gtk_window_set_title(window, m_options.title.c_str());
    gtk_window_set_default_size(window, m_options.width, m_options.height);
    // Only the minimum size is hinted. The other geometry fields stay zero and are ignored because
    // only GDK_HINT_MIN_SIZE is passed.
    GdkGeometry geometry{};
    geometry.min_width = m_options.min_width;
    geometry.min_height = m_options.min_height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GDK_HINT_MIN_SIZE);
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    // decode_icon returns an owned pixbuf. The window takes its own reference, so this one is
    // dropped.
    if (GdkPixbuf* icon = decode_icon(m_options.icon_png)) {
        gtk_window_set_icon(window, icon);
        g_object_unref(icon);
    }
    gtk_container_add(GTK_CONTAINER(m_window), GTK_WIDGET(m_view));
    g_signal_connect(m_window, "delete-event", G_CALLBACK(&MainWindow::on_delete), this);
    // After destroy, the window and view are gone, so both pointers are cleared before the closed
    // handler runs. close_after_last_save, finish_close, run_on_app_page, send_file_to_app_page
    // and the destructor all test them for null.
    g_signal_connect(m_window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* me = static_cast<MainWindow*>(self);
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
// A page that has not answered its last save within two seconds is closed anyway.
constexpr guint kLastSaveTimeoutMs = 2000;

}  // namespace

// Returning TRUE stops the toolkit's own destroy, so the window stays until finish_close destroys
// it.
gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<MainWindow*>(self)->close_after_last_save();
    return TRUE;
}

// Works only once per window: a call while closing, or after the window is gone, does nothing. The
// closing handler is told first. Without a view the window is destroyed at once. Otherwise the
// save script starts, and its answer or the timeout, whichever comes first, destroys the window.
void MainWindow::close_after_last_save() {
    if (m_window == nullptr || m_closing) return;
    m_closing = true;
    if (m_handlers.closing) m_handlers.closing();
    if (m_view == nullptr) {
        finish_close();
        return;
    }
    // The timeout clears its id before calling finish_close, so finish_close does not try to
    // remove the source that is already ending.
    m_close_timeout = g_timeout_add(kLastSaveTimeoutMs, +[](gpointer self) -> gboolean {
        auto* me = static_cast<MainWindow*>(self);
        me->m_close_timeout = 0;
        me->finish_close();
        return G_SOURCE_REMOVE;
    }, this);
    // The save's requests are served by this main loop while it waits.
    webkit_web_view_call_async_javascript_function(m_view, kLastSaveScript, -1, nullptr, nullptr, nullptr, nullptr,
                                                   &MainWindow::on_last_save_done, this);
}

// A cancelled call returns without touching self. Any other outcome closes the window, including
// an error or exception from the script, so a failing save does not keep it open.
void MainWindow::on_last_save_done(GObject* view, GAsyncResult* result, gpointer self) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
    if (value != nullptr) g_object_unref(value);
    const bool view_gone = error != nullptr && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    if (error != nullptr) g_error_free(error);
    if (view_gone) return;
    static_cast<MainWindow*>(self)->finish_close();
}

// Called by whichever of the save's answer and the timeout comes first. Removing the timeout keeps
// it from firing later. A later call finds m_window already null, because the destroy handler
// cleared it.
void MainWindow::finish_close() {
    if (m_close_timeout != 0) {
        g_source_remove(m_close_timeout);
        m_close_timeout = 0;
    }
    if (m_window != nullptr) gtk_widget_destroy(m_window);
}

// Handlers are disconnected first, so the destroy signal raised here does not reach the destroy
// lambda or call the closed handler on a MainWindow being torn down.
MainWindow::~MainWindow() {
    if (m_close_timeout != 0) g_source_remove(m_close_timeout);
    if (m_leave_source != 0) g_source_remove(m_leave_source);
    if (m_window != nullptr) {
        g_signal_handlers_disconnect_by_data(m_window, this);
        gtk_widget_destroy(m_window);
    }
}

// The window must be shown before the start address loads.
void MainWindow::show() {
    gtk_widget_show_all(m_window);
    webkit_web_view_load_uri(m_view, m_options.start_uri.c_str());
}

bool MainWindow::is_app_uri(const char* uri) const { return starts_with(uri, m_options.app_origin + "/"); }

// Runs nothing once the view is gone or while it shows a page outside the app. The script's result
// is not awaited.
void MainWindow::run_on_app_page(const std::string& script) {
    if (m_view == nullptr || !is_app_uri(webkit_web_view_get_uri(m_view))) return;
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

// Brings a minimized or hidden window back and puts it in front. Does nothing once the window is
// destroyed.
void MainWindow::raise() {
    if (m_window == nullptr) return;
    gtk_window_deiconify(GTK_WINDOW(m_window));
    gtk_widget_show(m_window);
    gtk_window_present(GTK_WINDOW(m_window));
}

namespace {

// The names of the file message and its replies, shared with the program's
// part in the web view's process.
constexpr const char* kFileMessage = "pagora-file";
constexpr const char* kFileDone = "pagora-file-done";
constexpr const char* kFileFailed = "pagora-file-failed";

// Carries the callback through the C async call. The reply callback takes ownership of it.
struct FileSend {
    std::function<void(MainWindow::FileDelivery, std::string)> done;
};

}  // namespace

// Sends the descriptor and its size to the page's process, tagged with answer_id, and reports
// through done. The outcome is failed when the view is gone, off the app's pages, or the
// descriptor cannot be added. It is no_receiver when nothing in the page handled the message, and
// delivered on a done reply. Any other reply gives failed with the page's reason or a default
// text.
void MainWindow::send_file_to_app_page(std::uint64_t answer_id, int fd, std::uint64_t size,
                                       std::function<void(FileDelivery, std::string reason)> done) {
    if (m_view == nullptr || !is_app_uri(webkit_web_view_get_uri(m_view))) {
        done(FileDelivery::failed, "the window is closed");
        return;
    }
    GError* raw_error = nullptr;
    GObjectPtr<GUnixFDList> fds(g_unix_fd_list_new());
    // fd stays the caller's to close.
    if (g_unix_fd_list_append(fds.get(), fd, &raw_error) < 0) {  // the list holds its own copy
        GErrorPtr error(raw_error);
        done(FileDelivery::failed, error->message);
        return;
    }
    // The parameters are the answer id, then the size, both as unsigned 64-bit numbers. The
    // message takes the floating variant.
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
        kFileMessage, g_variant_new("(tt)", static_cast<guint64>(answer_id), static_cast<guint64>(size)), fds.get());
    auto* send = new FileSend{std::move(done)};
    webkit_web_view_send_message_to_page(
        m_view, message, nullptr,
        +[](GObject* view, GAsyncResult* result, gpointer data) {
            // Owning the FileSend here frees it and its callback on every return path.
            std::unique_ptr<FileSend> send(static_cast<FileSend*>(data));
            GError* raw_error = nullptr;
            GObjectPtr<WebKitUserMessage> reply(
                webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, &raw_error));
            GErrorPtr error(raw_error);
            if (!reply) {
                if (g_error_matches(error.get(), WEBKIT_USER_MESSAGE_ERROR, WEBKIT_USER_MESSAGE_UNHANDLED_MESSAGE)) {
                    send->done(FileDelivery::no_receiver, {});
                } else {
                    send->done(FileDelivery::failed, error ? error->message : "the page did not take the file");
                }
                return;
            }
            const char* name = webkit_user_message_get_name(reply.get());
            if (std::strcmp(name, kFileDone) == 0) {
                send->done(FileDelivery::delivered, {});
                return;
            }
            // Only a failure reply with a string parameter supplies its own reason. Any other name
            // or parameter type gets the default text.
            GVariant* reason = webkit_user_message_get_parameters(reply.get());
            const bool has_text = std::strcmp(name, kFileFailed) == 0 && reason != nullptr &&
                                  g_variant_is_of_type(reason, G_VARIANT_TYPE_STRING);
            send->done(FileDelivery::failed, has_text ? g_variant_get_string(reason, nullptr) : "the page did not take the file");
        },
        send);
}

// App-scheme requests are answered before this returns. All other registered schemes go to the
// request handler, which may answer later.
void MainWindow::on_scheme_request(WebKitURISchemeRequest* request, gpointer self_data) {
    auto* self = static_cast<MainWindow*>(self_data);
    SchemeRequest described = describe_request(request);
    const char* scheme = webkit_uri_scheme_request_get_scheme(request);
    if (self->m_options.app_scheme == scheme) {
        finish(request, self->m_handlers.asset(described));
        return;
    }
    // The answer may come later; keep the request alive until then.
    auto held = std::shared_ptr<WebKitURISchemeRequest>(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), g_object_unref);
    self->m_handlers.request(std::move(described), [held](SchemeAnswer answer) { finish(held.get(), std::move(answer)); });
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer self_data) {
    auto* self = static_cast<MainWindow*>(self_data);
    // Only navigations and new-window requests are decided here. Other decisions, such as
    // responses, return FALSE and get WebKit's default.
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    // Own addresses are the app's pages, about:blank and about:srcdoc. A null address is never
    // own.
    const bool own = self->is_app_uri(uri) || (uri != nullptr && (std::strcmp(uri, "about:blank") == 0 ||
                                                                  std::strcmp(uri, "about:srcdoc") == 0));
    // Own navigations are allowed. An own address asked for in a new window is still refused.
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
    // Only a clicked link, or a new-window request made with a user gesture, reaches
    // external_link, and only for an address outside the app. Other refused navigations are
    // dropped without notice.
    if (followed && !own && uri != nullptr && self->m_handlers.external_link) self->m_handlers.external_link(uri);
    return TRUE;
}

// Every load start, the first one included, means the previous page is gone, so page_gone fires.
void MainWindow::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self_data) {
    auto* self = static_cast<MainWindow*>(self_data);
    if (event == WEBKIT_LOAD_STARTED && self->m_handlers.page_gone) self->m_handlers.page_gone();
}

// A crashed or killed web process loses the page, the same as a new load.
void MainWindow::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self_data) {
    auto* self = static_cast<MainWindow*>(self_data);
    if (self->m_handlers.page_gone) self->m_handlers.page_gone();
}

// Gives the automation session the application's name and version from the options. A session
// asking for a web view gets this window's view instead of a new one.
void MainWindow::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self_data) {
    auto* self = static_cast<MainWindow*>(self_data);
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, self->m_options.application_name.c_str());
    webkit_application_info_set_version(info, self->m_options.version_major, self->m_options.version_minor,
                                        self->m_options.version_micro);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer self_data) {
                         return static_cast<MainWindow*>(self_data)->m_view;
                     }),
                     self);
}

// Only events that m_drops returns are reported, and only when a drop handler is set.
void MainWindow::report_drop(const std::optional<DropEvent>& event) {
    if (event && m_handlers.drop) m_handlers.drop(*event);
}

// Returning FALSE lets the web view handle the motion too.
gboolean MainWindow::on_drag_motion(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self_data) {
    auto* self = static_cast<MainWindow*>(self_data);
    self->report_drop(self->m_drops.motion(x, y));
    return FALSE;  // the web view handles the drag as well
}

// The leave is told to m_drops at once, but its report waits for an idle pass, with at most one
// pass pending. Events handled before that pass, such as a drop's data, reach m_drops before
// flush_leave runs.
void MainWindow::on_drag_leave(GtkWidget*, GdkDragContext*, guint, gpointer self_data) {
    auto* self = static_cast<MainWindow*>(self_data);
    self->m_drops.leave();
    if (self->m_leave_source != 0) return;
    self->m_leave_source = g_idle_add(
        +[](gpointer self_data) -> gboolean {
            auto* self = static_cast<MainWindow*>(self_data);
            self->m_leave_source = 0;
            self->report_drop(self->m_drops.flush_leave());
            return G_SOURCE_REMOVE;
        },
        self);
}

// Returning FALSE leaves the drop to the web view as well.
gboolean MainWindow::on_drag_drop(GtkWidget*, GdkDragContext*, gint x, gint y, guint, gpointer self_data) {
    auto* self = static_cast<MainWindow*>(self_data);
    self->report_drop(self->m_drops.drop(x, y));
    return FALSE;
}

// The dropped items are read as a URI list and turned into paths for m_drops. Selection data
// without URIs gives an empty list.
void MainWindow::on_drag_data(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData* selection, guint, guint,
                              gpointer self_data) {
    auto* self = static_cast<MainWindow*>(self_data);
    std::vector<std::string> uris;
    if (gchar** list = gtk_selection_data_get_uris(selection)) {
        for (gchar** item = list; *item != nullptr; ++item) uris.emplace_back(*item);
        g_strfreev(list);
    }
    self->report_drop(self->m_drops.data(paths_from_uri_list(uris)));
}

}  // namespace pagora
