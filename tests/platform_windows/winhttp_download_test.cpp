/*
 * Tests http_download against a local plain HTTP server. Requests go out through the fixture's
 * get, which allows loopback addresses only and sets stall and total time limits. A Recorder
 * receiver collects the head and each body piece. The cases cover body framings, redirects and
 * their limit, refused schemes and hosts, connection failures, cut and stalled bodies, and a
 * receiver that stops at the head. Failures come back as Status texts that start with "network: ".
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/http_download.h"
#include "support/local_http_server.h"

namespace pagora {
namespace {

using namespace std::chrono_literals;
using testing::HttpRoute;
using testing::LocalHttpServer;

std::string pattern(std::size_t size) {
    std::string bytes(size, '\0');
    // Repeats the 23 letters a to w, so a lost, doubled or misplaced piece changes the text;
    // pattern(25) ends in "ab".
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 23);
    return bytes;
}

struct Recorder : HttpReceiver {
    int heads = 0;
    HttpHead last_head;
    std::string body;
    int pieces = 0;
    bool stop_at_head = false;

    bool head(const HttpHead& head) override {
        ++heads;
        last_head = head;
        // Returning false asks the download to end after the head; the last test shows that the
        // result is still ok.
        return !stop_at_head;
    }
    bool piece(std::span<const std::uint8_t> bytes) override {
        ++pieces;
        body.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return true;
    }
};

struct WinHttpDownload : ::testing::Test {
    LocalHttpServer server;

    Status get(const std::string& url, Recorder& recorder, std::chrono::seconds stall = 60s,
               std::chrono::seconds limit = 900s) {
        HttpGet request;
        request.url = url;
        // loopback_only lets this plain HTTP server be reached; without it, only HTTPS is allowed,
        // as the refusal test shows.
        request.loopback_only = true;
        request.stall_limit = stall;
        request.time_limit = limit;
        request.user_agent = "pagora-test";
        return http_download(request, recorder);
    }
};

TEST_F(WinHttpDownload, HandsOverTheHeadAndEveryPieceOfTheBody) {
    const std::string body = pattern(200'000);
    struct Case {
        const char* path;
        HttpRoute route;
        std::uint64_t length;
    };
    // length is what the head reports: the Content-Length when it is announced, and 0 when there
    // is none or the body is chunked. The error bodies are announced, so "gone" gives 4 and "x"
    // gives 1.
    const Case cases[] = {
        {"/announced", {.body = body, .piece_size = 65'536, .piece_delay = 30ms, .content_type = "application/x"},
         200'000},
        {"/unannounced", {.body = body, .length = HttpRoute::Length::none, .piece_size = 50'000}, 0},
        {"/chunked", {.body = body, .length = HttpRoute::Length::chunked, .piece_size = 70'000}, 0},
        {"/empty", {.body = ""}, 0},
        {"/empty-chunked", {.body = "", .length = HttpRoute::Length::chunked}, 0},
        {"/empty-chunked-with-head",
         {.body = "", .length = HttpRoute::Length::chunked, .head_with_body = true}, 0},
        {"/chunked-with-head", {.body = body, .length = HttpRoute::Length::chunked, .head_with_body = true}, 0},
        {"/not-found", {.status = 404, .body = "gone"}, 4},
        {"/redirect-without-target", {.status = 302, .body = "x"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        server.route(c.path, c.route);
        Recorder recorder;
        const Status done = get(server.url(c.path), recorder);
        // A 404, or a 302 with no Location, still succeeds: its head and body reach the receiver
        // like any other answer.
        ASSERT_TRUE(done.ok()) << done.error();
        EXPECT_EQ(recorder.heads, 1);
        EXPECT_EQ(recorder.last_head.status, c.route.status);
        EXPECT_EQ(recorder.last_head.length, c.length);
        EXPECT_EQ(recorder.last_head.content_type, c.route.content_type);
        EXPECT_EQ(recorder.body, c.route.body);
    }
    // Pieces reach the receiver as they arrive, not as one body at the end.
    Recorder paced;
    ASSERT_TRUE(get(server.url("/announced"), paced).ok());
    // The 200,000 bytes go out as four writes 30 ms apart (three of 65,536 bytes and one of
    // 3,392), which gives at least two pieces.
    EXPECT_GE(paced.pieces, 2);
}

TEST_F(WinHttpDownload, FollowsRedirectsOfEveryFormUpToTheLimit) {
    server.route("/files/model.onnx", {.body = "the model"});
    // Each Location form resolves to /files/model.onnx: a full address, a path rooted at the
    // server, a path relative to /files/, and a scheme-relative form with host and port.
    const std::pair<const char*, std::string> redirects[] = {
        {"/absolute", server.url("/files/model.onnx")},
        {"/rooted", "/files/model.onnx"},
        {"/files/relative", "model.onnx"},
        {"/scheme-relative", "//127.0.0.1:" + std::to_string(server.port()) + "/files/model.onnx"},
    };
    for (const auto& [path, location] : redirects) {
        SCOPED_TRACE(path);
        server.route(path, {.status = 302, .location = location});
        Recorder recorder;
        const Status done = get(server.url(path), recorder);
        ASSERT_TRUE(done.ok()) << done.error();
        EXPECT_EQ(recorder.last_head.status, 200);
        EXPECT_EQ(recorder.body, "the model");
    }
    for (const long status : {301L, 303L, 307L, 308L}) {
        const std::string path = "/status-" + std::to_string(status);
        server.route(path, {.status = static_cast<int>(status), .location = "/files/model.onnx"});
        Recorder recorder;
        ASSERT_TRUE(get(server.url(path), recorder).ok());
        EXPECT_EQ(recorder.body, "the model") << status;
    }

    server.route("/loop", {.status = 302, .location = "/loop"});
    Recorder looped;
    // A redirect to itself is followed until the limit: 11 requests, the first plus 10 redirects,
    // and then an error with no head handed over.
    const Status loop = get(server.url("/loop"), looped);
    ASSERT_FALSE(loop.ok());
    EXPECT_EQ(loop.error(), "network: more than 10 redirects");
    EXPECT_EQ(looped.heads, 0);
    EXPECT_EQ(server.requests("/loop"), 11);
}

TEST_F(WinHttpDownload, RefusesPlainHttpAndAddressesBeyondLoopback) {
    server.route("/model.onnx", {.body = "bytes"});
    struct Case {
        std::string url;
        bool loopback_only;
        std::string error;
    };
    const Case cases[] = {
        {server.url("/model.onnx"), false, "network: refused to connect to " + server.url("/model.onnx") +
                                               ": only HTTPS is allowed"},
        {"http://localhost:" + std::to_string(server.port()) + "/model.onnx", true,
         "network: refused to connect to http://localhost:" + std::to_string(server.port()) +
             "/model.onnx: only this machine's loopback addresses are allowed"},
        {"http://127.0.0.1.example.com/model.onnx", true,
         "network: refused to connect to http://127.0.0.1.example.com/model.onnx: only this machine's loopback "
         "addresses are allowed"},
        {"ftp://127.0.0.1/model.onnx", true, "network: the address is malformed or not HTTP: ftp://127.0.0.1/model.onnx"},
        {"not an address", true, "network: the address is malformed or not HTTP: not an address"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        HttpGet request;
        request.url = c.url;
        request.loopback_only = c.loopback_only;
        Recorder recorder;
        const Status done = http_download(request, recorder);
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error(), c.error);
        EXPECT_EQ(recorder.heads, 0);
    }
    // None of the refused addresses reached the server, so each one is checked before any
    // connection is made.
    EXPECT_EQ(server.requests("/model.onnx"), 0);

    // A redirect is held to the same rule as the first address.
    server.route("/away", {.status = 302, .location = "http://192.0.2.1/model.onnx"});
    Recorder recorder;
    // The first address is allowed; the Location beyond loopback is refused when it is followed,
    // with the same text as for a first address.
    const Status away = get(server.url("/away"), recorder);
    ASSERT_FALSE(away.ok());
    EXPECT_EQ(away.error(),
              "network: refused to connect to http://192.0.2.1/model.onnx: only this machine's loopback addresses are "
              "allowed");
}

TEST_F(WinHttpDownload, ConnectionFailuresAreNetworkErrors) {
    int closed_port = 0;
    {
        // The server is made and destroyed in this block, which leaves a port that nothing listens
        // on.
        LocalHttpServer closed;
        closed_port = closed.port();
    }
    server.route("/model.onnx", {.body = "bytes"});
    const std::string cases[] = {
        "http://127.0.0.1:" + std::to_string(closed_port) + "/x.onnx",
        // HTTPS to a server that speaks plain HTTP: the handshake fails.
        "https://127.0.0.1:" + std::to_string(server.port()) + "/model.onnx",
    };
    for (const std::string& url : cases) {
        SCOPED_TRACE(url);
        Recorder recorder;
        // A 2 s stall limit keeps the failing cases short. Only the prefix and a non-empty reason
        // are checked, because the reason text comes from the failure itself.
        const Status done = get(url, recorder, 2s);
        ASSERT_FALSE(done.ok());
        EXPECT_EQ(done.error().rfind("network: ", 0), 0u) << done.error();
        EXPECT_GT(done.error().size(), std::string("network: ").size());
        EXPECT_EQ(recorder.heads, 0);
    }
}

TEST_F(WinHttpDownload, ABodyCutShortBeforeItsAnnouncedLengthIsSeenShortOrFails) {
    // WinHTTP may end such a body without an error; the receiver can always
    // tell by the announced length.
    server.route("/cut", {.body = pattern(100'000), .piece_size = 10'000, .cut_after = 50'000});
    Recorder recorder;
    const Status cut = get(server.url("/cut"), recorder);
    // Either outcome passes, but an ok result must show the head's 100,000 bytes against the
    // 50,000 received.
    if (cut.ok()) {
        EXPECT_EQ(recorder.last_head.length, 100'000u);
        EXPECT_EQ(recorder.body, pattern(50'000));
    } else {
        EXPECT_EQ(cut.error().rfind("network: ", 0), 0u) << cut.error();
    }
}

TEST_F(WinHttpDownload, AStalledTransferEndsAfterTheStallLimitAndASlowOneDoesNot) {
    server.route("/stalled", {.body = pattern(3'000), .piece_size = 1'000, .piece_delay = 2'500ms});
    Recorder stalled;
    // Pieces 2.5 s apart exceed the 1 s stall limit once the first piece has arrived.
    const Status stall = get(server.url("/stalled"), stalled, 1s);
    ASSERT_FALSE(stall.ok());
    EXPECT_EQ(stall.error(), "network: no bytes received for 1 seconds");

    server.route("/steady", {.body = pattern(5'000), .piece_size = 1'000, .piece_delay = 400ms});
    Recorder steady;
    // Pieces 400 ms apart stay under the 1 s stall limit; the four pauses between the five pieces
    // take about 1.6 s in all.
    const Status done = get(server.url("/steady"), steady, 1s);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(steady.body, pattern(5'000));

    // Steady, but longer than the whole transfer may take.
    Recorder limited;
    // The same route with a 1 s total limit: the 1.6 s transfer passes the stall check but not the
    // time limit.
    const Status late = get(server.url("/steady"), limited, 1s, 1s);
    ASSERT_FALSE(late.ok());
    EXPECT_EQ(late.error(), "network: the transfer took longer than 1 seconds");
}

TEST_F(WinHttpDownload, AReceiverThatStopsEndsTheTransferQuietly) {
    server.route("/big", {.body = pattern(300'000), .piece_size = 10'000, .piece_delay = 20ms});
    Recorder recorder;
    recorder.stop_at_head = true;
    const Status done = get(server.url("/big"), recorder);
    ASSERT_TRUE(done.ok()) << done.error();
    EXPECT_EQ(recorder.heads, 1);
    // No piece reached the receiver after it declined at the head.
    EXPECT_EQ(recorder.pieces, 0);
}

}  // namespace
}  // namespace pagora
