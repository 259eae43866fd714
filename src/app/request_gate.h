#pragma once
// The one door between the window's page and the program: the answers of the
// app scheme (the embedded assets) and of the request scheme, whose requests
// are checked here and routed by host to the dispatcher ("localhost") or to
// the shell operations ("shell"). Below the class, the checks and conversions
// it is made of: who may send a request, what it carries, and how a command's
// reply travels back.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "commands/request.h"
#include "common/result.h"
#include "platform/scheme_exchange.h"

namespace pagora {

struct AppContext;
class Dispatcher;
class MainWindow;
class ShellOperations;

// Lives on the main thread for the run; every answer is given there. The
// window and the shell operations come after the gate (they are made from the
// window's handlers), so they are attached once they exist.
class RequestGate {
public:
    RequestGate(std::string key, const AppContext& context, Dispatcher& dispatcher)
        : m_key(std::move(key)), m_context(context), m_dispatcher(dispatcher) {}
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // `window` receives the file answers; either may be null (then files go
    // in the answer's body, and shell operations are refused).
    void attach(MainWindow* window, ShellOperations* operations);

    // A request of the app scheme: the asset at its path, with its type and,
    // for pages, the security policy; 404 with the reason when there is none.
    SchemeAnswer answer_asset(const SchemeRequest& request) const;

    // A request of the request scheme, answered exactly once through `finish`:
    // refused with 403 unless `check_page_request` accepts it, then given to
    // the shell operations or the dispatcher by its host.
    void answer_request(SchemeRequest request, std::function<void(SchemeAnswer)> finish);

private:
    std::string m_key;
    const AppContext& m_context;
    Dispatcher& m_dispatcher;
    MainWindow* m_window = nullptr;
    ShellOperations* m_operations = nullptr;
};

// Accepts a request only when it is a POST sent by the app's own page (the
// web view shows a page of the app origin, and the Origin header that the web
// view adds to every request of another scheme is that origin) and carries the per-launch key in the
// key header. Refusals say which check failed; they never reach a command.
Status check_page_request(const SchemeRequest& request, std::string_view key);

// The dispatcher's view of an accepted command request: the command name is
// the path without its "/" and percent-decoded; a body sent as
// "application/octet-stream" is raw, any other body the JSON text; the
// headers whose names begin with "x-" (any case) are kept, in order.
Request command_request(const SchemeRequest& request);

// A reply as the page receives it: JSON as "application/json", bytes as
// "application/octet-stream" (moved, not copied; an opened file read whole),
// a failure as its text with status 400.
SchemeAnswer answer_for(Reply reply);

// Bytes answers of at least this size go to the page the way files do: the
// web view's own process copies them in a few large pieces, where an answer's
// body reaches the page in small pieces, each one a turn of the main loops of
// both processes (tens of milliseconds for a read-aloud chunk on a busy
// machine).
inline constexpr std::size_t kFileAnswerBytes = 64 * 1024;

// The reply with a bytes answer of kFileAnswerBytes or more held in an
// anonymous file (file_holding); any other reply, and one whose file cannot be
// made, as it is.
Reply large_bytes_as_file(Reply reply);

// The answer for a file handed to the page on the web view's own way
// (MainWindow::send_file_to_app_page), given as it is handed over: the page
// takes the bytes it receives under this request's answer id once they are
// all in, or fails with the text its receiver was given.
SchemeAnswer file_delivered_answer();

// The answer id the page's script gives a command request (the header
// Pagora-Answer) when the program's part runs in the page's process, under
// which it receives a file answer; nothing when absent (then every answer
// carries its bytes).
std::optional<std::uint64_t> answer_id_of(const SchemeRequest& request);

// A refused request: the reason as text with status 403.
SchemeAnswer refusal(std::string_view reason);

// Adds the headers that let the app's page read an answer of another scheme.
void allow_app_origin(SchemeAnswer& answer);

}  // namespace pagora
