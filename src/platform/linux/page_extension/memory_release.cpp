#include "platform/linux/page_extension/memory_release.h"

#include <JavaScriptCore/JSBase.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <atomic>

#include "platform/linux/gobject_ptr.h"
#include "platform/memory_release_plan.h"
#include "platform/page_messages.h"
#include "page_names.h"

namespace pagora {
namespace {

constexpr const char* kObject = page_names::kMemory;
// To the window, which empties this process's memory cache.
using page_messages::kBookClosed;
// The trim runs below every thread of the page.
constexpr int kTrimNice = 19;

struct Releases {
    MemoryReleasePlan plan;
    guint timer = 0;
    bool automation = false;
    WebKitWebPage* page = nullptr;  // weak: the page whose top document asked last
    std::atomic<bool> trimming{false};
    std::atomic<unsigned> done{0};
};

Releases& releases() {
    static Releases state;
    return state;
}

// Returns the free pages of the C allocator's arenas (the drawing library's
// surfaces, fonts and shaping caches live there) from a thread of its own,
// at a low priority, so that the page never waits for it. The C allocator
// gives pages back with one advice call each, never retries one, and its
// advice splits none of the process's mappings, so the trim ends after one
// walk over its free lists, however large the heap.
gpointer trim(gpointer) {
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kTrimNice);
    ::malloc_trim(0);
    releases().done.fetch_add(1);
    releases().trimming = false;
    return nullptr;
}

// Asks the script engine for a collection of the page's heap through its
// public interface, which only schedules one and returns at once, so that a
// closed book's frame, and the drawings and images only it still held, are
// freed soon rather than once the heap has grown enough, several books later.
// The engine's own allocator then hands the pages they leave back to the
// system at its own pace, in small steps. The release never forces that
// allocator to return everything at once: on a heap of some gigabytes such a
// sweep splits the process's mappings until the kernel's limit and then
// retries its advice for good, with the allocator's lock held.
void collect_garbage(WebKitWebPage* page) {
    if (page == nullptr) return;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    JSGlobalContextRef context = frame ? webkit_frame_get_javascript_global_context(frame) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (context != nullptr) JSGarbageCollect(context);
}

void release_now() {
    Releases& state = releases();
    collect_garbage(state.page);
    // One trim at a time; one still running covers this one.
    if (state.trimming.exchange(true)) return;
    g_thread_unref(g_thread_new("pagora-trim", trim, nullptr));
}

void plan_timer();

gboolean on_timer(gpointer) {
    Releases& state = releases();
    state.timer = 0;
    if (state.plan.take_due(MemoryReleasePlan::Clock::now())) release_now();
    plan_timer();
    return G_SOURCE_REMOVE;
}

void plan_timer() {
    Releases& state = releases();
    if (state.timer != 0) g_source_remove(state.timer);
    state.timer = 0;
    const auto next = state.plan.next();
    if (!next) return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - MemoryReleasePlan::Clock::now());
    state.timer = g_timeout_add_full(G_PRIORITY_LOW, static_cast<guint>(std::max<long long>(wait.count(), 0)),
                                     on_timer, nullptr, nullptr);
}

void on_book_closed(gpointer) {
    Releases& state = releases();
    // At once, so that the cache has let go of the closed book's images by the
    // first release.
    if (state.page != nullptr) {
        webkit_web_page_send_message_to_view(state.page, webkit_user_message_new(kBookClosed, nullptr), nullptr,
                                             nullptr, nullptr);
    }
    state.plan.book_closed(MemoryReleasePlan::Clock::now());
    plan_timer();
}

// Reading hands the timer only its own next moment; the turn itself is all
// it costs the page.
void on_page_turned(gpointer) {
    releases().plan.page_turned(MemoryReleasePlan::Clock::now());
    plan_timer();
}

guint on_count(gpointer) { return releases().done.load(); }

void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
    if (!webkit_frame_is_main_frame(frame)) return;
    Releases& state = releases();
    if (state.page != page) {
        if (state.page) g_object_remove_weak_pointer(G_OBJECT(state.page), reinterpret_cast<gpointer*>(&state.page));
        state.page = page;
        g_object_add_weak_pointer(G_OBJECT(page), reinterpret_cast<gpointer*>(&state.page));
    }
    const GObjectPtr<JSCContext> context(webkit_frame_get_js_context_for_script_world(frame, world));
    const GObjectPtr<JSCValue> object(jsc_value_new_object(context.get(), nullptr, nullptr));
    const GObjectPtr<JSCValue> release(jsc_value_new_function(context.get(), "release", G_CALLBACK(on_book_closed),
                                                              nullptr, nullptr, G_TYPE_NONE, 0));
    jsc_value_object_define_property_data(object.get(), "release", JSC_VALUE_PROPERTY_ENUMERABLE, release.get());
    const GObjectPtr<JSCValue> turned(jsc_value_new_function(context.get(), "turned", G_CALLBACK(on_page_turned),
                                                             nullptr, nullptr, G_TYPE_NONE, 0));
    jsc_value_object_define_property_data(object.get(), "turned", JSC_VALUE_PROPERTY_ENUMERABLE, turned.get());
    if (state.automation) {
        const GObjectPtr<JSCValue> count(jsc_value_new_function(context.get(), "releases", G_CALLBACK(on_count),
                                                                nullptr, nullptr, G_TYPE_UINT, 0));
        jsc_value_object_define_property_data(object.get(), "releases", JSC_VALUE_PROPERTY_ENUMERABLE, count.get());
    }
    const GObjectPtr<JSCValue> global(jsc_context_get_global_object(context.get()));
    // Neither writable nor configurable: page scripts cannot put another in its place.
    jsc_value_object_define_property_data(global.get(), kObject, static_cast<JSCValuePropertyFlags>(0), object.get());
}

}  // namespace

void install_memory_release(bool automation) {
    releases().automation = automation;
    g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                     nullptr);
}

}  // namespace pagora
