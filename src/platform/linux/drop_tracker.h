#pragma once
// Turns the toolkit's drag signals over the web view into the page's drop
// events "over", "drop" and "leave".
//
// GTK announces a drag's data through drag-data-received (while the drag
// moves, and again after the drop), and it sends drag-leave just before
// drag-drop; the tracker holds a leave back until the main loop is idle again
// (flush_leave), so that a drop is never preceded by a false "leave".

#include <optional>
#include <string>
#include <vector>

namespace pagora {

struct DropEvent {
    enum class Type { over, drop, leave };
    Type type;
    std::vector<std::string> paths;  // empty for "leave"
    double x = 0;
    double y = 0;
};

const char* drop_type_name(DropEvent::Type type);

// The local paths of a "text/uri-list" list: "file:" addresses decoded, every
// other address and comment dropped.
std::vector<std::string> paths_from_uri_list(const std::vector<std::string>& uris);

class DropTracker {
public:
    // The pointer moved over the view: "over" with the paths known so far (none yet: empty).
    std::optional<DropEvent> motion(double x, double y);
    // The drag's data arrived: "drop" after a drop, "over" the first time otherwise.
    std::optional<DropEvent> data(std::vector<std::string> paths);
    // The pointer left (or GTK is about to report a drop); nothing until flush_leave.
    void leave();
    // The user let go at (x, y): "drop" at once when the paths are known,
    // otherwise when data() brings them. Data after the drop is ignored.
    std::optional<DropEvent> drop(double x, double y);
    // Answers the held-back "leave" when no drop came after it.
    std::optional<DropEvent> flush_leave();

private:
    void reset();

    bool m_active = false;
    bool m_leaving = false;
    bool m_dropping = false;  // let go, waiting for the paths
    bool m_dropped = false;   // "drop" reported; the drag is over
    std::optional<std::vector<std::string>> m_paths;
    double m_x = 0;
    double m_y = 0;
};

}  // namespace pagora
