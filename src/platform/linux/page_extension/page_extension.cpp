// The program's part inside the web view's own process: it hands the app's
// page the bytes of a file that the program opened for it, and gives the
// system back the memory a closed book freed (memory_release.h).
//
// The program sends the message "pagora-file" with the file's descriptor, the
// page's answer id and the file's size. A thread reads the file in pieces
// into two staging buffers in turn; the page's main thread copies each
// piece into the page's own buffer for that answer (window.__PAGORA_FILE__,
// set up by the start-up script) and hands the staging buffer back. No byte
// crosses the program's process, and the page's buffer stays an ordinary one
// that the page may transfer to a worker. Once every byte is in, the page's
// receiver hears "end" and the reply says "done"; otherwise the receiver
// hears "fail" and the reply carries the same text, the system's. The
// program has answered the page's request already, so the page learns the
// outcome from the receiver alone: it never waits for a turn of the
// program's main loop between its bytes and its answer.
//
// The page's top document gets window.__PAGORA_PAGE_PART__ (true), by which
// the start-up script knows that files can reach it this way.

#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/file_descriptor.h"
#include "platform/linux/gobject_ptr.h"
#include "platform/linux/page_extension/memory_release.h"
#include "platform/page_messages.h"
#include "page_names.h"

namespace {

using pagora::adopt;
using pagora::FileDescriptor;
using pagora::GObjectPtr;
using pagora::GOwned;
using pagora::retain;

using pagora::page_messages::kFile;
using pagora::page_messages::kFileDone;
using pagora::page_messages::kFileFailed;
using pagora::page_names::kFileReceiver;
using pagora::page_names::kPagePart;
constexpr const char* kContextKey = "pagora-top-context";
// Each piece is copied on the page's main thread in one go, mostly paying for
// the fresh memory it lands in; at this size a copy takes a few milliseconds,
// so a big file never holds the page's animations and input for long.
constexpr std::uint64_t kPiece = 1u << 20;
// A slot number no staging buffer has: tells the reader to stop.
constexpr gintptr kStop = 3;


std::string error_text(int error_number) {
    char buffer[256];
    return ::strerror_r(error_number, buffer, sizeof buffer);
}

// One file on its way into the page. Shared by the page's main thread, the
// reader and the pieces between them; the last of them to let go has it
// deleted on the main thread, where its script values live.
//
// Members go in the reverse of their order here: the staging buffers before
// the script context they belong to, the main context last.
struct Transfer {
    std::atomic<int> holders{1};
    std::atomic<bool> ended{false};
    GOwned<GMainContext, g_main_context_unref> main;
    GObjectPtr<WebKitUserMessage> message;  // answered at the end
    GObjectPtr<JSCContext> context;
    double id = 0;
    FileDescriptor fd;
    std::uint64_t size = 0;
    std::uint64_t copied = 0;
    GObjectPtr<JSCValue> staging[2];
    guint8* data[2] = {nullptr, nullptr};
    GOwned<GAsyncQueue, g_async_queue_unref> free_slots;  // slot + 1, or kStop (a queue holds no null)
};

void hold(Transfer* transfer) { transfer->holders.fetch_add(1); }

void let_go(Transfer* transfer) {
    if (transfer->holders.fetch_sub(1) != 1) return;
    g_main_context_invoke(
        transfer->main.get(),
        [](gpointer data) -> gboolean {
            delete static_cast<Transfer*>(data);
            return G_SOURCE_REMOVE;
        },
        transfer);
}

// Calls receiver.<method>(arguments...) in the page; false when the page no
// longer has it, or it threw.
bool call_receiver(Transfer* transfer, const char* method, std::initializer_list<JSCValue*> arguments) {
    std::vector<GObjectPtr<JSCValue>> owned_arguments;
    for (JSCValue* argument : arguments) owned_arguments.emplace_back(argument);
    JSCContext* context = transfer->context.get();
    const GObjectPtr<JSCValue> receiver(jsc_context_get_value(context, kFileReceiver));
    if (!jsc_value_is_object(receiver.get()) || !jsc_value_object_has_property(receiver.get(), method)) return false;
    const GObjectPtr<JSCValue> function(jsc_value_object_get_property(receiver.get(), method));
    const GObjectPtr<JSCValue> result(jsc_value_function_callv(function.get(), static_cast<guint>(arguments.size()),
                                                               const_cast<JSCValue**>(arguments.begin())));
    const bool called = jsc_context_get_exception(context) == nullptr;
    jsc_context_clear_exception(context);
    return called;
}

// Tells the page and answers the program once, stops the reader, and lets go
// of the main thread's hold. Main thread.
void finish(Transfer* transfer, const std::string& error) {
    if (transfer->ended.exchange(true)) return;
    if (JSCContext* context = transfer->context.get()) {
        if (error.empty()) {
            call_receiver(transfer, "end", {jsc_value_new_number(context, transfer->id)});
        } else {
            call_receiver(transfer, "fail",
                          {jsc_value_new_number(context, transfer->id), jsc_value_new_string(context, error.c_str())});
        }
    }
    WebKitUserMessage* reply = error.empty() ? webkit_user_message_new(kFileDone, nullptr)
                                             : webkit_user_message_new(kFileFailed, g_variant_new_string(error.c_str()));
    webkit_user_message_send_reply(transfer->message.get(), reply);
    if (transfer->free_slots) g_async_queue_push(transfer->free_slots.get(), GINT_TO_POINTER(kStop));
    let_go(transfer);
}

// One piece read by the reader, or why reading ended.
struct Piece {
    Transfer* transfer;
    int slot;
    std::uint64_t at;
    std::uint64_t length;
    std::string error;  // not empty: reading failed
};

// On the page's main thread: one piece into the page's buffer.
void take_piece(const Piece& piece) {
    Transfer* transfer = piece.transfer;
    if (transfer->ended) return;
    if (!piece.error.empty()) {
        finish(transfer, piece.error);
        return;
    }
    const GObjectPtr<JSCValue> buffer(jsc_value_typed_array_get_buffer(transfer->staging[piece.slot].get()));
    JSCValue* view = jsc_value_new_typed_array_with_buffer(buffer.get(), JSC_TYPED_ARRAY_UINT8, 0,
                                                           static_cast<gssize>(piece.length));
    JSCContext* context = transfer->context.get();
    const bool taken = call_receiver(transfer, "piece",
                                     {jsc_value_new_number(context, transfer->id),
                                      jsc_value_new_number(context, static_cast<double>(piece.at)), view});
    if (!taken) {
        finish(transfer, "the page that asked for the file is gone");
        return;
    }
    transfer->copied += piece.length;
    if (transfer->copied == transfer->size) {
        finish(transfer, {});
        return;
    }
    g_async_queue_push(transfer->free_slots.get(), GINT_TO_POINTER(piece.slot + 1));
}

void hand_over(Piece piece) {
    hold(piece.transfer);
    // A file of many pieces goes below the page's own work (its other
    // answers, its timers, its drawing), so that the page stays responsive
    // while it streams in. A file of one piece (a read-aloud chunk's samples)
    // is one short copy that the page is waiting for: it goes among the
    // page's other work, not after the next frame drawn.
    const gint priority = piece.transfer->size <= kPiece ? G_PRIORITY_DEFAULT : G_PRIORITY_DEFAULT_IDLE;
    g_main_context_invoke_full(
        piece.transfer->main.get(), priority,
        [](gpointer data) -> gboolean {
            take_piece(*static_cast<Piece*>(data));
            return G_SOURCE_REMOVE;
        },
        new Piece(std::move(piece)),
        [](gpointer data) {
            auto* piece = static_cast<Piece*>(data);
            let_go(piece->transfer);
            delete piece;
        });
}

// Off the page's main thread: reads the file piece by piece into whichever
// staging buffer the page has handed back.
gpointer read_pieces(gpointer data) {
    Transfer* transfer = static_cast<Transfer*>(data);
    for (std::uint64_t at = 0; at < transfer->size && !transfer->ended;) {
        const gintptr taken = GPOINTER_TO_INT(g_async_queue_pop(transfer->free_slots.get()));
        if (taken == kStop || transfer->ended) break;
        const int slot = static_cast<int>(taken - 1);
        const std::uint64_t length = std::min(kPiece, transfer->size - at);
        std::uint64_t got = 0;
        std::string error;
        while (got < length && error.empty()) {
            const ssize_t n = ::pread(transfer->fd.get(), transfer->data[slot] + got, length - got,
                                      static_cast<off_t>(at + got));
            if (n < 0 && errno == EINTR) continue;
            // A file that shrank while it was read ends early.
            if (n <= 0) error = n < 0 ? error_text(errno) : "unexpected end of file";
            else got += static_cast<std::uint64_t>(n);
        }
        hand_over(Piece{transfer, slot, at, length, error});
        if (!error.empty()) break;
        at += length;
    }
    let_go(transfer);
    return nullptr;
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (std::strcmp(webkit_user_message_get_name(message), kFile) != 0) return FALSE;
    auto* transfer = new Transfer;
    transfer->message = retain(message);
    transfer->main.reset(g_main_context_ref_thread_default());
    JSCContext* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), kContextKey));
    transfer->context = retain(context);
    GVariant* parameters = webkit_user_message_get_parameters(message);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    if (context == nullptr || parameters == nullptr || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(tt)")) ||
        fds == nullptr || g_unix_fd_list_get_length(fds) != 1) {
        finish(transfer, "a malformed file message");
        return TRUE;
    }
    guint64 id = 0;
    g_variant_get(parameters, "(tt)", &id, &transfer->size);
    transfer->id = static_cast<double>(id);
    transfer->fd.reset(g_unix_fd_list_get(fds, 0, nullptr));

    if (!call_receiver(transfer, "begin",
                       {jsc_value_new_number(context, transfer->id),
                        jsc_value_new_number(context, static_cast<double>(transfer->size))})) {
        finish(transfer, "the page cannot take the file");
        return TRUE;
    }
    if (transfer->size == 0) {
        finish(transfer, {});
        return TRUE;
    }
    const std::uint64_t staging = std::min(kPiece, transfer->size);
    transfer->free_slots.reset(g_async_queue_new());
    for (int slot = 0; slot < 2; ++slot) {
        transfer->staging[slot] = adopt(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_UINT8, staging));
        gsize length = 0;
        transfer->data[slot] =
            static_cast<guint8*>(jsc_value_typed_array_get_data(transfer->staging[slot].get(), &length));
        g_async_queue_push(transfer->free_slots.get(), GINT_TO_POINTER(slot + 1));
    }
    hold(transfer);
    g_thread_unref(g_thread_new("pagora-file", read_pieces, transfer));
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

// Keeps the script context of each page's top document, renewed with every
// document the page loads.
void on_window_object_cleared(WebKitScriptWorld*, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    JSCContext* context = webkit_frame_get_js_context(frame);
    g_object_set_data_full(G_OBJECT(page), kContextKey, context, g_object_unref);
    const GObjectPtr<JSCValue> global(jsc_context_get_global_object(context));
    const GObjectPtr<JSCValue> present(jsc_value_new_boolean(context, TRUE));
    // Neither writable nor configurable: page scripts cannot take it away.
    jsc_value_object_define_property_data(global.get(), kPagePart, static_cast<JSCValuePropertyFlags>(0), present.get());
}

}  // namespace

// The program's options for this part: {"automation": b}.
extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                              const GVariant* options) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
    gboolean automation = FALSE;
    auto* values = const_cast<GVariant*>(options);
    if (values != nullptr && g_variant_is_of_type(values, G_VARIANT_TYPE_VARDICT)) {
        g_variant_lookup(values, "automation", "b", &automation);
    }
    pagora::install_memory_release(automation);
}
