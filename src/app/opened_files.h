#pragma once
// Documents handed to the program from outside the page: the command line at
// start and later launches. They reach the page exactly once, either in the
// answer of take_opened_files or, once the page has taken, as "open-files"
// events.

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "commands/command_context.h"
#include "commands/command_table.h"

namespace pagora {

// The managed state: paths waiting for the page, and whether the page has
// taken them since it last loaded. One mutex guards both, so a delivery's
// test-and-append and the page's set-and-take never interleave.
class OpenedFiles {
public:
    // Sends the paths as "open-files" when the page is ready, otherwise
    // queues them. Any thread.
    void deliver(AppHandle& app, const std::vector<std::string>& paths);

    // Marks the page ready and answers the queue, leaving it empty. Any thread.
    std::vector<std::string> take();

    // The page went away (a reload or a crash of its web process): files
    // delivered until its next take are queued for it. Any thread.
    void page_gone();

    // The page's web process ended: files still queued were meant for the
    // page that went, and are dropped, so that the page loaded in its place
    // opens nothing by itself. Files delivered from now on are queued for
    // it. Any thread.
    void page_ended();

private:
    std::mutex m_mutex;
    std::vector<std::string> m_pending_files;
    bool m_frontend_ready = false;
};

// The arguments that name existing regular files ending in .pdf, .epub or
// .cbz (any case), in their order, each made absolute against `base` and then
// canonical (links resolved) when that gives valid UTF-8. Arguments and
// results that are not valid UTF-8 are dropped, like every argument not
// accepted. A relative argument needs an absolute `base`.
std::vector<std::string> filter_opened_args(const std::vector<std::string>& arguments,
                                            const std::filesystem::path& base);

// Hands the paths to the page (or queues them) and raises the window "main".
// An empty list does nothing at all. Main thread.
void deliver_opened_files(AppHandle& app, const std::vector<std::string>& paths);

// A later launch handed over its working folder and its whole argument list
// (its own executable's path first). Main thread.
void on_second_instance(AppHandle& app, const std::vector<std::string>& arguments,
                        const std::string& working_folder);

// The shell calls this when the page starts loading anew or its web process
// ends. Main thread.
void on_page_gone(AppHandle& app);

// The shell calls this when the page's web process ended, after
// on_page_gone. Main thread.
void on_page_ended(AppHandle& app);

// take_opened_files.
void register_opened_files_commands(CommandTable& table);

}  // namespace pagora
