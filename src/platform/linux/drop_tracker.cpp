/*
 * Turns a text/uri-list into local paths and keeps the state that turns GTK's drag signals into
 * drop events for the page. motion, data, drop and leave update four flags, the last paths and the
 * position. flush_leave runs later from the main loop and decides whether a held-back leave still
 * stands. A drop completes at once when data arrived during the drag, otherwise in the next data
 * call. After that, m_dropped ignores any further data until the next motion starts a new drag.
 */
#include "platform/linux/drop_tracker.h"

#include <glib.h>

#include "platform/linux/gobject_ptr.h"

namespace pagora {

const char* drop_type_name(DropEvent::Type type) {
    switch (type) {
        case DropEvent::Type::over: return "over";
        case DropEvent::Type::drop: return "drop";
        case DropEvent::Type::leave: return "leave";
    }
    // Reached only for a value outside the enum's three cases.
    return "leave";
}

std::vector<std::string> paths_from_uri_list(const std::vector<std::string>& uris) {
    std::vector<std::string> paths;
    for (const std::string& uri : uris) {
        // In a uri-list, blank lines are skipped and lines starting with '#' are comments.
        if (uri.empty() || uri.front() == '#') continue;
        gchar* raw_host = nullptr;
        // A URI that is not a file URI makes g_filename_from_uri return null, so it is dropped.
        // raw_host receives the URI's host part, if there is one.
        const GCharPtr path(g_filename_from_uri(uri.c_str(), &raw_host, nullptr));
        const GCharPtr host(raw_host);
        // A file of another host would name a different file here.
        const bool local = !host || g_strcmp0(host.get(), "") == 0 || g_ascii_strcasecmp(host.get(), "localhost") == 0;
        if (path && local) paths.emplace_back(path.get());
    }
    return paths;
}

void DropTracker::reset() {
    m_active = false;
    m_leaving = false;
    m_dropping = false;
    m_dropped = false;
    m_paths.reset();
}

std::optional<DropEvent> DropTracker::motion(double x, double y) {
    if (m_dropped) reset();  // a new drag
    m_active = true;
    m_leaving = false;
    m_x = x;
    m_y = y;
    return DropEvent{DropEvent::Type::over, m_paths.value_or(std::vector<std::string>{}), x, y};
}

std::optional<DropEvent> DropTracker::data(std::vector<std::string> paths) {
    if (m_dropped) return std::nullopt;
    if (m_dropping) {
        m_dropping = false;
        m_dropped = true;
        return DropEvent{DropEvent::Type::drop, std::move(paths), m_x, m_y};
    }
    // Only the first data of a drag reports "over". Later data replaces the paths without an
    // event, and the next motion carries them.
    const bool first = !m_paths.has_value();
    m_paths = std::move(paths);
    m_active = true;
    if (!first) return std::nullopt;
    return DropEvent{DropEvent::Type::over, *m_paths, m_x, m_y};
}

void DropTracker::leave() {
    if (m_active && !m_dropped) m_leaving = true;
}

std::optional<DropEvent> DropTracker::drop(double x, double y) {
    m_leaving = false;
    m_active = true;
    m_x = x;
    m_y = y;
    if (!m_paths) {
        m_dropping = true;
        return std::nullopt;
    }
    m_dropped = true;
    return DropEvent{DropEvent::Type::drop, *m_paths, x, y};
}

std::optional<DropEvent> DropTracker::flush_leave() {
    // A pending or finished drop means this was the leave GTK sends just before a drop, so no
    // "leave" is reported.
    if (!m_leaving || m_dropping || m_dropped) return std::nullopt;
    reset();
    // reset leaves m_x and m_y alone, so the "leave" carries the last position.
    return DropEvent{DropEvent::Type::leave, {}, m_x, m_y};
}

}  // namespace pagora
