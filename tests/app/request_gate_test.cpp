/*
 * Tests the gate between page requests on the app's scheme and the command layer.
 * check_page_request admits a request or refuses it with a reason, command_request turns an
 * admitted request into a command name, body and forwarded headers, and answer_id_of reads the
 * page's answer id. answer_for and refusal turn replies back into status, content type and body.
 * large_bytes_as_file moves big byte replies into an open file, which answer_for can still read
 * back whole.
 */
#include "app/request_gate.h"

#include <gtest/gtest.h>

#include <cmath>

#include "storage/file_io.h"
#include "support/temp_folders.h"

namespace pagora {
namespace {

// This is the fixed launch key for these tests. The wrong-key case changes only its last
// character.
constexpr const char* kKey = "rsIltyOc?!134}$A?X<6";

// Builds a request as the app's index page sends it. The Origin header comes first and the key
// header second, and the cases below change them by those indices.
SchemeRequest from_app_page() {
    SchemeRequest request;
    request.host = "localhost";
    request.path = "/store_read";
    request.method = "POST";
    request.page_uri = "pagora://localhost/index.html";
    request.headers = {{"Origin", "pagora://localhost"}, {"Pagora-Key", kKey}};
    return request;
}

// Returns the first header with exactly this name, or null if there is none.
const std::string* header(const SchemeAnswer& answer, const std::string& name) {
    for (const auto& [key, value] : answer.headers) {
        if (key == name) return &value;
    }
    return nullptr;
}

TEST(RequestGate, AcceptsOnlyTheAppPageWithTheKey) {
    struct Case {
        const char* what;
        void (*change)(SchemeRequest&);
        const char* refusal;  // nullptr: accepted
    };
    // The key header's name is matched without regard to case, but its value must match exactly,
    // so a trailing blank fails. A prefixed name such as x-pagora-key does not count. The page URI
    // must be on the app's own host exactly, so a longer host, a file page or another site whose
    // path merely contains the app's URI is refused.
    const Case cases[] = {
        {"as sent", [](SchemeRequest&) {}, nullptr},
        {"key header in other case", [](SchemeRequest& r) { r.headers[1].first = "pagora-key"; }, nullptr},
        {"reader page", [](SchemeRequest& r) { r.page_uri = "pagora://localhost/reader.html"; }, nullptr},
        {"no key", [](SchemeRequest& r) { r.headers.pop_back(); }, "the request does not carry the launch key"},
        {"wrong key", [](SchemeRequest& r) { r.headers[1].second = "rsIltyOc?!134}$A?X<7"; },
         "the request does not carry the launch key"},
        {"key with a blank", [](SchemeRequest& r) { r.headers[1].second += " "; },
         "the request does not carry the launch key"},
        {"key as an x- header", [](SchemeRequest& r) { r.headers[1].first = "x-pagora-key"; },
         "the request does not carry the launch key"},
        {"foreign origin", [](SchemeRequest& r) { r.headers[0].second = "https://example.org"; },
         "the requesting page is not the app's own"},
        {"no origin", [](SchemeRequest& r) { r.headers.erase(r.headers.begin()); },
         "the requesting page is not the app's own"},
        {"foreign page", [](SchemeRequest& r) { r.page_uri = "https://example.org/pagora://localhost/"; },
         "the requesting page is not the app's own"},
        {"look-alike host", [](SchemeRequest& r) { r.page_uri = "pagora://localhost.evil/index.html"; },
         "the requesting page is not the app's own"},
        {"file page", [](SchemeRequest& r) { r.page_uri = "file:///tmp/a.html"; },
         "the requesting page is not the app's own"},
        {"GET", [](SchemeRequest& r) { r.method = "GET"; }, "only POST requests are accepted"},
    };
    for (const Case& c : cases) {
        SchemeRequest request = from_app_page();
        c.change(request);
        // Refusal reasons are compared as exact text.
        Status status = check_page_request(request, kKey);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(status.ok()) << c.what;
        } else {
            ASSERT_FALSE(status.ok()) << c.what;
            EXPECT_EQ(status.error(), c.refusal) << c.what;
        }
    }
}

TEST(RequestGate, MakesCommandRequests) {
    SchemeRequest request = from_app_page();
    // The leading slash is removed and percent escapes are decoded while case is kept, so
    // "/Store_read%20" becomes "Store_read ".
    request.path = "/Store_read%20";
    request.headers.emplace_back("Content-Type", "application/json");
    request.headers.emplace_back("x-name", "Mon%20livre");
    request.headers.emplace_back("X-Width", "640");
    request.headers.emplace_back("Referer", "pagora://localhost/index.html");
    const std::string json = R"({"name":"a.json"})";
    request.body.assign(json.begin(), json.end());

    Request made = command_request(request);
    EXPECT_EQ(made.command, "Store_read ");
    ASSERT_TRUE(std::holds_alternative<JsonBody>(made.body));
    EXPECT_EQ(std::get<JsonBody>(made.body).text, json);
    // Of the added headers, only the two x- ones reach the command, in their order and with their
    // values still escaped. Content-Type, Referer, Origin and the key header stay behind.
    EXPECT_EQ(made.headers, (std::vector<std::pair<std::string, std::string>>{{"x-name", "Mon%20livre"}, {"X-Width", "640"}}));

    request.path = "/";
    request.body.clear();
    // The path "/" gives an empty command name. With no content type and no body, the body is
    // still JSON, with empty text.
    EXPECT_EQ(command_request(request).command, "");
    EXPECT_EQ(std::get<JsonBody>(command_request(request).body).text, "");

    // The page's answer id travels beside the command, not to it.
    EXPECT_EQ(answer_id_of(request), std::nullopt);
    // Only plain decimal digits parse as an id, and "0" is valid. Empty text, a sign or trailing
    // letters give nullopt.
    for (const auto& [value, id] : std::vector<std::pair<std::string, std::optional<std::uint64_t>>>{
             {"17", 17}, {"0", 0}, {"", std::nullopt}, {"-1", std::nullopt}, {"12a", std::nullopt}}) {
        SchemeRequest with_id = from_app_page();
        with_id.headers.emplace_back("pagora-answer", value);
        EXPECT_EQ(answer_id_of(with_id), id) << value;
        // The answer header itself is never forwarded with the command.
        EXPECT_TRUE(command_request(with_id).headers.empty());
    }
}

TEST(RequestGate, TakesOctetStreamBodiesAsRaw) {
    // The octet-stream type is matched without regard to case and with its parameters ignored; the
    // body bytes are copied as they are.
    for (const char* type : {"application/octet-stream", "Application/Octet-Stream", "application/octet-stream; x=1"}) {
        SchemeRequest request = from_app_page();
        request.headers.emplace_back("content-type", type);
        request.body = {0, 1, 2, 255};
        Request made = command_request(request);
        ASSERT_TRUE(std::holds_alternative<RawBody>(made.body)) << type;
        EXPECT_EQ(std::get<RawBody>(made.body).bytes, (Bytes{0, 1, 2, 255}));
    }
    // An empty body marked as octet-stream is still raw, not JSON.
    SchemeRequest empty_raw = from_app_page();
    empty_raw.headers.emplace_back("Content-Type", "application/octet-stream");
    ASSERT_TRUE(std::holds_alternative<RawBody>(command_request(empty_raw).body));
}

TEST(RequestGate, AnswersRepliesForThePage) {
    auto body = [](const SchemeAnswer& a) { return std::string(a.body.begin(), a.body.end()); };

    // The object keeps the order given (b before a), writes the accented character as UTF-8, and
    // writes NaN as null.
    SchemeAnswer json = answer_for(Reply(Answer(AnswerJson{{"b", "é"}, {"a", std::nan("")}})));
    EXPECT_EQ(json.status, 200);
    EXPECT_EQ(json.content_type, "application/json");
    EXPECT_EQ(body(json), "{\"b\":\"é\",\"a\":null}");
    EXPECT_EQ(body(answer_for(Reply(Answer(AnswerJson(nullptr))))), "null");

    SchemeAnswer raw = answer_for(Reply(Answer(Bytes{1, 2, 3})));
    EXPECT_EQ(raw.status, 200);
    EXPECT_EQ(raw.content_type, "application/octet-stream");
    EXPECT_EQ(raw.body, (Bytes{1, 2, 3}));

    // A failed reply becomes status 400 with the error text as its body.
    SchemeAnswer failed = answer_for(Reply(fail("Command nope not found")));
    EXPECT_EQ(failed.status, 400);
    EXPECT_EQ(body(failed), "Command nope not found");

    // A file answer that must travel in the answer itself is read whole.
    const std::filesystem::path folder = testing::make_temporary_folder("gate");
    testing::write_text(folder / "book.pdf", "%PDF-1.7 bytes");
    auto opened = open_regular_file(folder / "book.pdf");
    ASSERT_TRUE(opened.ok());
    // An open-file answer is read in full when it is answered.
    SchemeAnswer file = answer_for(Reply(Answer(*opened)));
    EXPECT_EQ(file.content_type, "application/octet-stream");
    EXPECT_EQ(body(file), "%PDF-1.7 bytes");
    // After the file shrinks to 3 bytes, the same open file is read again and comes up short. This
    // yields 400 with the error text rather than a partial body.
    std::filesystem::resize_file(folder / "book.pdf", 3);
    SchemeAnswer shrunk = answer_for(Reply(Answer(*opened)));
    EXPECT_EQ(shrunk.status, 400);
    EXPECT_EQ(body(shrunk), "unexpected end of file");
    std::filesystem::remove_all(folder);
    // This marker answer, used when the file went by another way, has its own content type and an
    // empty body.
    EXPECT_EQ(file_delivered_answer().content_type, "application/x-pagora-file");
    EXPECT_TRUE(file_delivered_answer().body.empty());

    // A refusal is 403 with plain UTF-8 text. allow_app_origin adds the app's origin as the
    // allowed origin, plus an expose-headers header.
    SchemeAnswer refused = refusal("the request does not carry the launch key");
    EXPECT_EQ(refused.status, 403);
    allow_app_origin(refused);
    ASSERT_NE(header(refused, "Access-Control-Allow-Origin"), nullptr);
    EXPECT_EQ(*header(refused, "Access-Control-Allow-Origin"), "pagora://localhost");
    ASSERT_NE(header(refused, "Content-Type"), nullptr);
    EXPECT_EQ(*header(refused, "Content-Type"), "text/plain; charset=utf-8");
    ASSERT_NE(header(refused, "Access-Control-Expose-Headers"), nullptr);
}

TEST(RequestGate, SendsLargeBytesAnswersAsFiles) {
    // A reply of exactly kFileAnswerBytes is already moved to a file, and one byte fewer stays as
    // bytes, so the threshold is inclusive.
    Bytes large(kFileAnswerBytes);
    // i * 7 is truncated to a byte, which gives a varied pattern so that reading the file back
    // catches misplaced bytes.
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 7);
    Reply made = large_bytes_as_file(Reply(Answer(large)));
    ASSERT_TRUE(made.ok());
    const auto* file = std::get_if<OpenFile>(&*made);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->size, large.size());
    auto back = read_open_file(*file);
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, large);
    // The file is read again when the page's own way is missing.
    EXPECT_EQ(answer_for(made).body, large);

    const Bytes small(kFileAnswerBytes - 1, 5);
    Reply kept = large_bytes_as_file(Reply(Answer(small)));
    ASSERT_TRUE(kept.ok());
    ASSERT_NE(std::get_if<Bytes>(&*kept), nullptr);
    EXPECT_EQ(std::get<Bytes>(*kept), small);
    // JSON answers and failures pass through unchanged.
    Reply json = large_bytes_as_file(Reply(Answer(AnswerJson{{"a", 1}})));
    ASSERT_TRUE(json.ok());
    EXPECT_NE(std::get_if<AnswerJson>(&*json), nullptr);
    Reply failed = large_bytes_as_file(Reply(fail("voice not loaded")));
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "voice not loaded");
}

}  // namespace
}  // namespace pagora
