/*
 * Gates and answers the page's requests on the request scheme. RequestGate::answer_request checks
 * the method, page URI, Origin and launch key, then sends the shell host to ShellOperations and
 * the command host to the dispatcher; any other host is refused with 403. Command replies become
 * SchemeAnswers through answer_for. When the page gave an answer id and a window is attached, file
 * answers and large byte answers are instead handed to the page's process as a file descriptor,
 * and the request is answered with the file-delivered type. Every answer from answer_request
 * passes through allow_app_origin.
 */
#include "app/request_gate.h"

#include <cstdio>
#include <memory>

#include "app/app_context.h"
#include "app/app_identity.h"
#include "page_names.h"
#include "app/asset_server.h"
#include "app/request_key.h"
#include "app/shell_operations.h"
#include "commands/dispatcher.h"
#include "common/ascii_case.h"
#include "common/percent_decode.h"
#include "platform/linux/main_window.h"
#include "storage/file_io.h"

namespace pagora {

namespace {

// Names are compared ignoring ASCII case; with duplicate headers the first one wins.
const std::string* find_header(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equal_ignoring_ascii_case(key, name)) return &value;
    }
    return nullptr;
}

bool is_app_page(std::string_view uri) {
    const std::string prefix = std::string(kAppOrigin) + "/";
    return uri.substr(0, prefix.size()) == prefix;
}

// Example: "Application/Octet-Stream ; charset=x" gives "application/octet-stream". Only trailing
// spaces are trimmed; a missing header gives "".
std::string media_type(const std::string* content_type) {
    if (content_type == nullptr) return {};
    std::string type = content_type->substr(0, content_type->find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    return ascii_lowercase(type);
}

SchemeAnswer text_answer(int status, std::string_view text) {
    SchemeAnswer answer;
    answer.status = status;
    answer.content_type = "text/plain; charset=utf-8";
    answer.body.assign(text.begin(), text.end());
    return answer;
}

// Strips one leading slash: "/open_file" gives "open_file".
std::string_view path_name(std::string_view path) {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    return path;
}

void finish_for_page(SchemeAnswer answer, const std::function<void(SchemeAnswer)>& finish) {
    // allow_app_origin copies content_type into a Content-Type header, so the answer must be
    // complete before this call.
    allow_app_origin(answer);
    finish(std::move(answer));
}

std::function<void(Reply)> answer_page(std::function<void(SchemeAnswer)> finish) {
    return [finish = std::move(finish)](Reply reply) { finish_for_page(answer_for(std::move(reply)), finish); };
}

// Tells the page that the file of its answer id will not come, when the
// hand-off failed after its request was answered.
void tell_file_failed(MainWindow* window, std::uint64_t answer_id, const std::string& reason) {
    // The snippet checks that the receiver exists before calling it; the reason is JSON-escaped to
    // ASCII, with invalid UTF-8 replaced.
    const std::string receiver = std::string("window.") + page_names::kFileReceiver;
    window->run_on_app_page(receiver + " && " + receiver + ".fail(" + std::to_string(answer_id) + ", " +
                            nlohmann::json(reason).dump(-1, ' ', true, nlohmann::json::error_handler_t::replace) +
                            ");");
}

// A command's answer. A page that sent an answer id has the program's part in
// its process: a file answer, and a large bytes answer made a file, are handed
// to it there, and the request is answered in the same turn of the main loop,
// so that the page has its bytes as soon as both have come rather than a turn
// of this loop after the bytes. Every other answer carries its bytes.
std::function<void(Reply)> answer_command(MainWindow* window, std::optional<std::uint64_t> answer_id,
                                          std::function<void(SchemeAnswer)> finish) {
    return [window, answer_id, finish = std::move(finish)](Reply reply) mutable {
        // Only a page with an answer id and an attached window can receive a file, so only then
        // are large bytes turned into one.
        if (answer_id && window != nullptr) reply = large_bytes_as_file(std::move(reply));
        const auto* file = reply.ok() ? std::get_if<OpenFile>(&*reply) : nullptr;
        // Errors, non-file answers and requests without a hand-off route go through answer_for,
        // which reads any file into the body.
        if (file == nullptr || !answer_id || window == nullptr) {
            answer_page(std::move(finish))(std::move(reply));
            return;
        }
        // The descriptor is borrowed from the OpenFile inside reply; moving reply into the shared
        // HandOff keeps the file open while the callback can still run.
        const int fd = file->file->get();
        const std::uint64_t size = file->size;
        // The file stays open until the hand-off has ended; `answered` tells a
        // hand-off that failed at once, inside the call, from a later outcome.
        struct HandOff {
            Reply reply;
            bool answered = false;
        };
        auto hand_off = std::make_shared<HandOff>(HandOff{std::move(reply)});
        window->send_file_to_app_page(
            *answer_id, fd, size,
            [hand_off, window, id = *answer_id, finish](MainWindow::FileDelivery delivery, std::string reason) {
                // The request already has its answer, so later outcomes can only reach the page
                // through script.
                if (hand_off->answered) {
                    // The page's part has told the page of its own refusals;
                    // this covers a file that never reached it.
                    if (delivery == MainWindow::FileDelivery::failed ||
                        delivery == MainWindow::FileDelivery::no_receiver) {
                        tell_file_failed(window, id, reason.empty() ? "the file did not reach the page" : reason);
                    }
                    return;
                }
                hand_off->answered = true;
                SchemeAnswer answer;
                switch (delivery) {
                    case MainWindow::FileDelivery::delivered: answer = file_delivered_answer(); break;
                    // With no receiver in the page's process, the file's bytes are read and sent
                    // in the answer body instead.
                    case MainWindow::FileDelivery::no_receiver: answer = answer_for(std::move(hand_off->reply)); break;
                    case MainWindow::FileDelivery::refused:
                    case MainWindow::FileDelivery::failed: answer = answer_for(Reply(fail(std::move(reason)))); break;
                }
                finish_for_page(std::move(answer), finish);
            });
        // If the callback ran inside the call, it has answered already. Otherwise the marker is
        // sent now, and a later callback takes the answered branch.
        if (hand_off->answered) return;
        hand_off->answered = true;
        finish_for_page(file_delivered_answer(), finish);
    };
}

}  // namespace

// Checks run in order: method, page URI, an Origin exactly equal to kAppOrigin, then the key
// through keys_match. The URI and Origin failures share one message.
Status check_page_request(const SchemeRequest& request, std::string_view key) {
    if (request.method != "POST") return fail("only POST requests are accepted");
    if (!is_app_page(request.page_uri)) return fail("the requesting page is not the app's own");
    if (const std::string* origin = find_header(request.headers, "Origin"); origin == nullptr || *origin != kAppOrigin) {
        return fail("the requesting page is not the app's own");
    }
    const std::string* given = find_header(request.headers, page_names::kKeyHeader);
    if (given == nullptr || !keys_match(key, *given)) return fail("the request does not carry the launch key");
    return {};
}

Request command_request(const SchemeRequest& request) {
    Request out;
    // The command name is the decoded path without its slash: "/do%20x" gives "do x".
    out.command = percent_decode(path_name(request.path));
    // Only octet-stream becomes a raw body; any other type, or none, is taken as JSON text.
    if (media_type(find_header(request.headers, "Content-Type")) == "application/octet-stream") {
        out.body = RawBody{request.body};
    } else {
        out.body = JsonBody{std::string(request.body.begin(), request.body.end())};
    }
    for (const auto& [name, value] : request.headers) {
        // Only headers whose names begin with "x-", in either case, are forwarded, in their order
        // of arrival.
        if (name.size() >= 2 && (name[0] == 'x' || name[0] == 'X') && name[1] == '-') out.headers.emplace_back(name, value);
    }
    return out;
}

SchemeAnswer answer_for(Reply reply) {
    // A failed reply becomes a plain-text 400 carrying its message.
    if (!reply.ok()) return text_answer(400, reply.error());
    if (auto* file = std::get_if<OpenFile>(&*reply)) {
        // A file answer is read whole into memory; a read failure also answers 400.
        auto bytes = read_open_file(*file);
        if (!bytes.ok()) return text_answer(400, bytes.error());
        reply = Reply(Answer(std::move(bytes).value()));
    }
    SchemeAnswer answer;
    if (auto* bytes = std::get_if<Bytes>(&*reply)) {
        answer.content_type = "application/octet-stream";
        answer.body = std::move(*bytes);
    } else {
        answer.content_type = "application/json";
        // Numbers that are not finite are written as null.
        const std::string text = std::get<AnswerJson>(*reply).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        answer.body.assign(text.begin(), text.end());
    }
    return answer;
}

Reply large_bytes_as_file(Reply reply) {
    const auto* bytes = reply.ok() ? std::get_if<Bytes>(&*reply) : nullptr;
    // Failures, non-byte answers and byte answers under kFileAnswerBytes come back unchanged.
    if (bytes == nullptr || bytes->size() < kFileAnswerBytes) return reply;
    Result<OpenFile> file = file_holding(*bytes);
    // If no file can be made, the bytes are still answered in the body.
    if (!file.ok()) return reply;
    return Reply(Answer(std::move(file).value()));
}

SchemeAnswer file_delivered_answer() {
    SchemeAnswer answer;
    // The body stays empty; the content type alone tells the page that its bytes came as a file.
    answer.content_type = std::string(page_names::kFileDelivered);
    return answer;
}

std::optional<std::uint64_t> answer_id_of(const SchemeRequest& request) {
    const std::string* value = find_header(request.headers, page_names::kAnswerHeader);
    // A missing or unparsable header means no answer id, so the reply carries its bytes in the
    // body.
    if (value == nullptr) return std::nullopt;
    auto id = parse_u64(*value);
    if (!id.ok()) return std::nullopt;
    return *id;
}

SchemeAnswer refusal(std::string_view reason) { return text_answer(403, reason); }

void allow_app_origin(SchemeAnswer& answer) {
    answer.headers.emplace_back("Access-Control-Allow-Origin", std::string(kAppOrigin));
    answer.headers.emplace_back("Access-Control-Expose-Headers", "Content-Type");
    answer.headers.emplace_back("Content-Type", answer.content_type);
    answer.headers.emplace_back("Cache-Control", "no-store");
}

void RequestGate::attach(MainWindow* window, ShellOperations* operations) {
    m_window = window;
    m_operations = operations;
}

SchemeAnswer RequestGate::answer_asset(const SchemeRequest& request) const {
    // find_asset falls back to the start page, so a 404 comes only without a start page or for a
    // damaged asset. Asset answers skip allow_app_origin.
    auto served = serve_asset(m_context.assets, request.path, kRequestOrigin);
    if (!served.ok()) return text_answer(404, served.error());
    SchemeAnswer answer;
    answer.content_type = served->mime_type;
    answer.headers.emplace_back("Content-Type", served->mime_type);
    if (served->content_security_policy) {
        answer.headers.emplace_back("Content-Security-Policy", *served->content_security_policy);
    }
    answer.body = std::move(served->body);
    return answer;
}

void RequestGate::answer_request(SchemeRequest request, std::function<void(SchemeAnswer)> finish) {
    if (Status allowed = check_page_request(request, m_key); !allowed.ok()) {
        // Every refusal is logged to stderr and answered with 403.
        std::fprintf(stderr, "Pagora: refused a request: %s\n", allowed.error().c_str());
        finish_for_page(refusal(allowed.error()), finish);
        return;
    }
    if (request.host == kShellHost) {
        // Until attach gives an operations object, shell requests are refused like an unknown
        // host.
        if (m_operations == nullptr) {
            finish_for_page(refusal("unknown request address"), finish);
            return;
        }
        const std::string_view args(reinterpret_cast<const char*>(request.body.data()), request.body.size());
        // The decoded path names the operation, and the raw body is its argument text.
        m_operations->call(percent_decode(path_name(request.path)), args, answer_page(std::move(finish)));
        return;
    }
    if (request.host != kCommandHost) {
        finish_for_page(refusal("unknown request address"), finish);
        return;
    }
    // The answer id decides, inside answer_command, whether a file answer may go to the page's
    // process.
    const auto answer_id = answer_id_of(request);
    m_dispatcher.dispatch(command_request(request), answer_command(m_window, answer_id, std::move(finish)));
}

}  // namespace pagora
