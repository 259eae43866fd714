#pragma once
// The checks and conversions between a request of the page to the request
// scheme and the dispatcher: who may send it, what it carries, and how a
// command's reply travels back.

#include <cstdint>
#include <optional>
#include <string_view>

#include "commands/request.h"
#include "common/result.h"
#include "platform/scheme_exchange.h"

namespace pagora {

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

// The answer for a file that the page has already received on the web view's
// own way (MainWindow::send_file_to_app_page): the page takes the bytes it
// holds for this request's answer id.
SchemeAnswer file_delivered_answer();

// The answer id the page's script gives every command request (the header
// Pagora-Answer), under which it receives a file answer; nothing when absent.
std::optional<std::uint64_t> answer_id_of(const SchemeRequest& request);

// A refused request: the reason as text with status 403.
SchemeAnswer refusal(std::string_view reason);

// Adds the headers that let the app's page read an answer of another scheme.
void allow_app_origin(SchemeAnswer& answer);

}  // namespace pagora
