/*
 * Feeds DropTracker drag callbacks in the orders GTK delivers them: motion, data, leave, drop and
 * an idle flush of the leave. Each call must return the expected event or nothing.
 * paths_from_uri_list is checked on its own.
 */
#include "platform/linux/drop_tracker.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

using Paths = std::vector<std::string>;

// "-" when there is no event, otherwise the type name followed by each path after a space.
std::string describe(const std::optional<DropEvent>& event) {
    if (!event) return "-";
    std::string text = drop_type_name(event->type);
    for (const auto& path : event->paths) text += " " + path;
    return text;
}

TEST(DropTracker, ReportsOverThenDropWithoutAFalseLeave) {
    DropTracker drops;
    EXPECT_EQ(describe(drops.motion(10, 20)), "over");
    EXPECT_EQ(describe(drops.data({"/a.pdf", "/b c.epub"})), "over /a.pdf /b c.epub");
    // The same paths again report nothing, since nothing has changed.
    EXPECT_EQ(describe(drops.data({"/a.pdf", "/b c.epub"})), "-");
    EXPECT_EQ(describe(drops.motion(11, 21)), "over /a.pdf /b c.epub");
    // GTK reports a leave just before the drop.
    drops.leave();
    auto dropped = drops.drop(12, 22);
    EXPECT_EQ(describe(dropped), "drop /a.pdf /b c.epub");
    EXPECT_EQ(dropped->x, 12);
    EXPECT_EQ(dropped->y, 22);
    // The drop cancelled the held leave, so the idle flush has nothing to report.
    EXPECT_EQ(describe(drops.flush_leave()), "-");
    // The data that may follow the drop and a late leave change nothing.
    EXPECT_EQ(describe(drops.data({"/a.pdf", "/b c.epub"})), "-");
    drops.leave();
    EXPECT_EQ(describe(drops.flush_leave()), "-");
    // The next drag starts afresh.
    EXPECT_EQ(describe(drops.motion(1, 1)), "over");
}

TEST(DropTracker, WaitsForThePathsOfADropWhenNoneCameBefore) {
    DropTracker drops;
    EXPECT_EQ(describe(drops.motion(3, 4)), "over");
    drops.leave();
    // No paths have come yet, so the drop is held until data arrives and then reported at the
    // drop's own position, 5, 6.
    EXPECT_EQ(describe(drops.drop(5, 6)), "-");
    EXPECT_EQ(describe(drops.flush_leave()), "-");
    auto dropped = drops.data({"/x.cbz"});
    EXPECT_EQ(describe(dropped), "drop /x.cbz");
    EXPECT_EQ(dropped->x, 5);
    EXPECT_EQ(describe(drops.data({"/x.cbz"})), "-");
}

TEST(DropTracker, ReportsLeaveWhenThePointerGoes) {
    DropTracker drops;
    // With nothing dragged yet there is no leave to report.
    EXPECT_EQ(describe(drops.flush_leave()), "-");  // nothing dragged yet
    drops.motion(5, 5);
    drops.data({"/a.pdf"});
    drops.leave();
    EXPECT_EQ(describe(drops.flush_leave()), "leave");
    EXPECT_EQ(describe(drops.flush_leave()), "-");
    // Coming back before the idle flush cancels the leave.
    drops.motion(5, 5);
    drops.leave();
    drops.motion(6, 6);
    EXPECT_EQ(describe(drops.flush_leave()), "-");
}

TEST(DropTracker, KeepsOnlyLocalFiles) {
    // Only file: URIs with an empty or localhost host are kept, percent-decoded into UTF-8 paths.
    // Other schemes, comment lines, empty lines and other hosts are dropped.
    EXPECT_EQ(paths_from_uri_list({"file:///home/u/My%20Book.pdf", "https://example.org/a.pdf", "# comment",
                                   "file:///tmp/%C3%A9t%C3%A9.epub", "", "file://remotehost/x.pdf",
                                   "file://localhost/srv/c.cbz"}),
              (Paths{"/home/u/My Book.pdf", "/tmp/été.epub", "/srv/c.cbz"}));
}

}  // namespace
}  // namespace pagora
