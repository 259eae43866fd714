#include "app/request_gate.h"

#include "app/app_identity.h"
#include "app/request_key.h"
#include "commands/book_name.h"
#include "storage/file_io.h"

namespace pagora {

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

const std::string* find_header(const HeaderList& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equal_ignoring_case(key, name)) return &value;
    }
    return nullptr;
}

bool is_app_page(std::string_view uri) {
    const std::string prefix = std::string(kAppOrigin) + "/";
    return uri.substr(0, prefix.size()) == prefix;
}

std::string media_type(const std::string* content_type) {
    if (content_type == nullptr) return {};
    std::string type = content_type->substr(0, content_type->find(';'));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    for (char& c : type) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return type;
}

SchemeAnswer text_answer(int status, std::string_view text) {
    SchemeAnswer answer;
    answer.status = status;
    answer.content_type = "text/plain; charset=utf-8";
    answer.body.assign(text.begin(), text.end());
    return answer;
}

}  // namespace

Status check_page_request(const SchemeRequest& request, std::string_view key) {
    if (request.method != "POST") return fail("only POST requests are accepted");
    if (!is_app_page(request.page_uri)) return fail("the requesting page is not the app's own");
    if (const std::string* origin = find_header(request.headers, "Origin"); origin == nullptr || *origin != kAppOrigin) {
        return fail("the requesting page is not the app's own");
    }
    const std::string* given = find_header(request.headers, kKeyHeader);
    if (given == nullptr || !keys_match(key, *given)) return fail("the request does not carry the launch key");
    return {};
}

Request command_request(const SchemeRequest& request) {
    Request out;
    std::string_view path = request.path;
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    out.command = percent_decode(path);
    if (media_type(find_header(request.headers, "Content-Type")) == "application/octet-stream") {
        out.body = RawBody{request.body};
    } else {
        out.body = JsonBody{std::string(request.body.begin(), request.body.end())};
    }
    for (const auto& [name, value] : request.headers) {
        if (name.size() >= 2 && (name[0] == 'x' || name[0] == 'X') && name[1] == '-') out.headers.emplace_back(name, value);
    }
    return out;
}

SchemeAnswer answer_for(Reply reply) {
    if (!reply.ok()) return text_answer(400, reply.error());
    if (auto* file = std::get_if<OpenFile>(&*reply)) {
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
    if (bytes == nullptr || bytes->size() < kFileAnswerBytes) return reply;
    Result<OpenFile> file = file_holding(*bytes);
    if (!file.ok()) return reply;
    return Reply(Answer(std::move(file).value()));
}

SchemeAnswer file_delivered_answer() {
    SchemeAnswer answer;
    answer.content_type = std::string(kFileDeliveredType);
    return answer;
}

std::optional<std::uint64_t> answer_id_of(const SchemeRequest& request) {
    const std::string* value = find_header(request.headers, kAnswerHeader);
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

}  // namespace pagora
