#pragma once
// The window "main" and its web view: the app's two schemes, the start-up
// script, the navigation rules that keep the view on the app's own pages,
// file drops, the web process's memory cache emptied when a book closed, the
// page loaded again when the web process ended (ViewRestarts paces it), and
// (only when asked for) WebDriver automation.
//
// A page loaded again after its process ended carries the fragment
// "#view-restarted" after the start address, by which it knows to tell the
// user so.
//
// Main thread only. Created once the toolkit is initialised; lives until the
// process ends.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop_shell.h"
#include "platform/linux/drop_tracker.h"
#include "platform/scheme_exchange.h"

namespace pagora {

struct MainWindowOptions {
    std::string title;
    int width = 0;
    int height = 0;
    int min_width = 0;
    int min_height = 0;
    std::vector<std::uint8_t> icon_png;
    // The web view's profile (local storage and the like) and its cache.
    std::string data_directory;
    std::string cache_directory;
    std::string app_scheme;      // serves the interface, e.g. "pagora"
    std::string request_scheme;  // takes the page's requests, e.g. "ipc"
    std::string app_origin;      // e.g. "pagora://localhost"
    std::string start_uri;
    std::string startup_script;  // run at document start on the app's pages only
    // The folder of the program's part in the web view's own process (which
    // hands the page the files it asks for and gives back the memory closed
    // books freed); none when empty.
    std::string page_extension_directory;
    bool automation = false;
    std::string application_name;
    int version_major = 0, version_minor = 0, version_micro = 0;
};

struct MainWindowHandlers {
    // Answers a request of the app scheme at once.
    std::function<SchemeAnswer(const SchemeRequest&)> asset;
    // Answers a request of the request scheme, now or later, through `finish`
    // (on the main thread, once).
    std::function<void(SchemeRequest, std::function<void(SchemeAnswer)> finish)> request;
    std::function<void(const DropEvent&)> drop;
    // A link the user followed out of the app's pages; the view stays where it is.
    std::function<void(const std::string& uri)> external_link;
    // The page starts loading anew, or its web process ended.
    std::function<void()> page_gone;
    // The web process ended (after page_gone): whatever the page was about to
    // receive is not handed to the page loaded in its place.
    std::function<void()> page_ended;
    // The window begins to close: its page's last save starts now.
    std::function<void()> closing;
    // The window was closed.
    std::function<void()> closed;
};

class MainWindow {
public:
    MainWindow(MainWindowOptions options, MainWindowHandlers handlers);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window and loads the start page.
    void show();

    // Runs `script` in the top frame, only while the view shows an app page.
    void run_on_app_page(const std::string& script);

    // Restores the window if minimised, shows it and gives it the focus.
    void raise();

    // Hands an open file's `size` bytes to the app's page under its answer
    // id: the web view's own process reads them from the file straight into
    // the page, so they never pass through this process or its main thread.
    // `done` runs once on the main thread: delivered; no_receiver when the
    // web view's process has no part of the program to take them (then the
    // bytes must go another way); refused with the reason when that part took
    // the file and could not hand it over (it has told the page why itself);
    // or failed with the reason when the file never reached it.
    enum class FileDelivery { delivered, no_receiver, refused, failed };
    void send_file_to_app_page(std::uint64_t answer_id, int fd, std::uint64_t size,
                               std::function<void(FileDelivery, std::string reason)> done);

    // The desktop shell over this window: its panels and message boxes are
    // parented to it. The window must outlive it.
    std::unique_ptr<DesktopShell> make_desktop_shell();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace pagora
