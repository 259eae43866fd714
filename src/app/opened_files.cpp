/*
 * Reduces command-line and later-launch arguments to existing document files and routes them to
 * the page through the OpenedFiles state. The page's take_opened_files call marks the state ready
 * and drains its queue. After that, deliver emits "open-files" events directly until page_gone or
 * page_ended clears readiness; page_ended also discards the queue. Every OpenedFiles method holds
 * the same mutex.
 */
#include "app/opened_files.h"

#include <optional>
#include <system_error>
#include <utility>

#include "common/ascii_case.h"
#include "common/path_text.h"
#include "common/utf8.h"

namespace pagora {

namespace {

// The whole argument is lowercased before matching its ending, so "Book.PDF" passes; this test
// runs before any file system access.
bool has_accepted_extension(const std::string& argument) {
    const std::string lower = ascii_lowercase(argument);
    for (std::string_view extension : {".pdf", ".epub", ".cbz"}) {
        if (lower.ends_with(extension)) return true;
    }
    return false;
}

// Follows links, as opening the file will.
bool is_existing_regular_file(const std::filesystem::path& path) {
    std::error_code failed;
    return std::filesystem::is_regular_file(path, failed);
}

// Gives nothing when resolution fails or the result is not UTF-8; the caller then keeps the
// unresolved path.
std::optional<std::string> canonical_form(const std::filesystem::path& path) {
    std::error_code failed;
    const std::filesystem::path resolved = std::filesystem::canonical(path, failed);
    if (failed) return std::nullopt;
    std::string text = path_to_utf8(resolved);
    if (!is_valid_utf8(text)) return std::nullopt;
    return text;
}

}  // namespace

void OpenedFiles::deliver(AppHandle& app, const std::vector<std::string>& paths) {
    std::lock_guard lock(m_mutex);
    if (m_frontend_ready) {
        // emit runs with the lock held, so a take cannot slip in between the ready test and the
        // send.
        app.emit("open-files", nlohmann::json(paths));
    } else {
        m_pending_files.insert(m_pending_files.end(), paths.begin(), paths.end());
    }
}

std::vector<std::string> OpenedFiles::take() {
    std::lock_guard lock(m_mutex);
    m_frontend_ready = true;
    // Returns the queue and leaves it empty in one step under the lock, so no queued path is
    // delivered twice.
    return std::exchange(m_pending_files, {});
}

void OpenedFiles::page_gone() {
    std::lock_guard lock(m_mutex);
    m_frontend_ready = false;
}

void OpenedFiles::page_ended() {
    std::lock_guard lock(m_mutex);
    m_frontend_ready = false;
    m_pending_files.clear();
}

std::vector<std::string> filter_opened_args(const std::vector<std::string>& arguments,
                                            const std::filesystem::path& base) {
    std::vector<std::string> accepted;
    for (const std::string& argument : arguments) {
        // An embedded NUL would end the path early at the C string boundary, so such arguments are
        // dropped before conversion.
        if (argument.find('\0') != std::string::npos || !is_valid_utf8(argument)) continue;
        if (!has_accepted_extension(argument)) continue;
        std::filesystem::path path = path_from_utf8(argument);
        if (path.is_relative()) {
            // Without a known folder to resolve against, a relative path could name anything.
            if (!base.is_absolute()) continue;
            // Example: base "/home/u" and argument "docs/b.pdf" give "/home/u/docs/b.pdf".
            path = base / path;
        }
        if (!is_existing_regular_file(path)) continue;
        std::string chosen = canonical_form(path).value_or(path_to_utf8(path));
        // Checked again because the fallback text from path_to_utf8 is not validated by
        // canonical_form.
        if (!is_valid_utf8(chosen)) continue;
        accepted.push_back(std::move(chosen));
    }
    return accepted;
}

void deliver_opened_files(AppHandle& app, const std::vector<std::string>& paths) {
    // Returning here also skips raising the window.
    if (paths.empty()) return;
    app.states().get<OpenedFiles>().deliver(app, paths);
    app.raise_main_window();
}

void on_second_instance(AppHandle& app, const std::vector<std::string>& arguments,
                        const std::string& working_folder) {
    if (arguments.empty()) return;
    // Drops the first argument, the later launch's own executable.
    const std::vector<std::string> rest(arguments.begin() + 1, arguments.end());
    deliver_opened_files(app, filter_opened_args(rest, path_from_utf8(working_folder)));
}

void on_page_gone(AppHandle& app) { app.states().get<OpenedFiles>().page_gone(); }

void on_page_ended(AppHandle& app) { app.states().get<OpenedFiles>().page_ended(); }

void register_opened_files_commands(CommandTable& table) {
    table.add_sync("take_opened_files", [](const Request&, AppHandle& app) -> Reply {
        return Answer(AnswerJson(app.states().get<OpenedFiles>().take()));
    });
}

}  // namespace pagora
