/*
 * Checks how model files are fetched and stored: progress events every 512 KiB, file names taken
 * from addresses, model ids and folders, the hub setting that points compiled addresses at a test
 * server, and fetch_model_file against a local HTTP server that can send sized, chunked, endless,
 * slow, cut or redirecting bodies. The FetchModelFile fixture sets PAGORA_MODEL_HUB to that server
 * in SetUp, which is what lets plain http through, and clears it in TearDown. Each failure case
 * checks that nothing is left on disk, because a file already at the target is answered as it
 * stands without any request.
 */
#include "inference/model_store.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <thread>

#include "common/sha256.h"
#include "inference/download_texts.h"
#include "support/environment.h"
#include "support/fake_app.h"
#include "support/local_http_server.h"
#include "support/wine.h"
#include "support/temp_dir.h"
#include "support/temp_folders.h"

namespace pagora {
namespace {

using testing::FakeApp;
using testing::HttpRoute;
using testing::LocalHttpServer;
using testing::TempDir;
using namespace std::chrono_literals;

// Feeds the pieces to a meter for file "f" in order and keeps the loaded count of each event it
// returns; every event must also carry the file name and the announced total, which is 0 when none
// is announced.
std::vector<std::uint64_t> progress_events(const std::vector<std::uint64_t>& pieces, std::uint64_t total) {
    ProgressMeter meter("f", total);
    std::vector<std::uint64_t> events;
    for (std::uint64_t piece : pieces) {
        if (auto event = meter.add(piece)) {
            EXPECT_EQ(event->total, total);
            EXPECT_EQ(event->file, "f");
            events.push_back(event->loaded);
        }
    }
    return events;
}

TEST(ProgressMeter, SendsAnEventPastEach512KiBAndAtTheAnnouncedEnd) {
    struct Case {
        const char* name;
        std::vector<std::uint64_t> pieces;
        std::uint64_t total;
        std::vector<std::uint64_t> events;
    };
    // Thirty pieces of 65,536 bytes make 1,966,080, and a last piece of 33,920 brings the sum to
    // exactly 2,000,000.
    std::vector<std::uint64_t> two_million(30, 65'536);
    two_million.push_back(2'000'000 - 30 * 65'536);
    // An event needs more than 524,288 bytes since the last one: 8 pieces of 64 KiB make exactly
    // 524,288 and send nothing, the 9th gives 589,824, then 18 pieces give 1,179,648 and 27 give
    // 1,769,472. The 230,528 bytes after that never pass another step, so only an announced total
    // adds the closing event at 2,000,000, and exactly 512 KiB sends an event only when announced.
    const Case cases[] = {
        {"2,000,000 bytes announced", two_million, 2'000'000, {589'824, 1'179'648, 1'769'472, 2'000'000}},
        {"2,000,000 bytes unannounced", two_million, 0, {589'824, 1'179'648, 1'769'472}},
        {"exactly 512 KiB announced", {524'288}, 524'288, {524'288}},
        {"exactly 512 KiB unannounced", {524'288}, 0, {}},
        {"one byte past 512 KiB", {524'289}, 0, {524'289}},
        {"many small pieces", std::vector<std::uint64_t>(10, 100), 1'000, {1'000}},
        {"pieces larger than a step", {2'000'000, 2'000'000}, 0, {2'000'000, 4'000'000}},
    };
    for (const Case& c : cases) EXPECT_EQ(progress_events(c.pieces, c.total), c.events) << c.name;
}

// Takes whatever follows the last slash, so a name without any slash comes back whole and an
// address ending in a slash gives an empty name.
TEST(DownloadFileName, IsTheLastSegmentOfTheAddress) {
    EXPECT_EQ(download_file_name("https://h/x/onnx/encoder_model_quantized.onnx"), "encoder_model_quantized.onnx");
    EXPECT_EQ(download_file_name("https://h/v/en/en_US/amy/low/en_US-amy-low.onnx.json"), "en_US-amy-low.onnx.json");
    EXPECT_EQ(download_file_name("plain-name"), "plain-name");
    EXPECT_EQ(download_file_name("https://h/dir/"), "");
}

// The JSON holds only these three keys, in the order file, loaded, total, with the counts as JSON
// numbers.
TEST(ModelProgress, HasExactlyFileLoadedAndTotal) {
    EXPECT_EQ(to_json(ModelProgress{"a.onnx", 5, 10}).dump(), R"({"file":"a.onnx","loaded":5,"total":10})");
}

// An id is accepted when it starts with the lowercase "opus-mt-" and the rest passes the check;
// the prefix alone and the prefix followed by two dots both pass and come back unchanged.
TEST(CheckTranslationModelId, AcceptsSafeOpusMtIds) {
    for (const char* id : {"opus-mt-en-de", "opus-mt-", "opus-mt-..", "opus-mt-tc-big-en-ar"}) {
        auto checked = check_translation_model_id(id);
        ASSERT_TRUE(checked.ok()) << id;
        EXPECT_EQ(*checked, id);
    }
    // Eight prefix characters plus 120 make an id of 128 characters, refused for its length alone.
    const std::string too_long = "opus-mt-" + std::string(120, 'a');
    // Each of these fails with the same "invalid model" text: a missing final dash, a capital
    // letter, a slash, a space, an empty id, a backslash, a character before the prefix, bytes
    // outside ASCII, or too many characters.
    for (std::string id : {"opus-mt", "Opus-mt-en-de", "opus-mt-en/de", "opus-mt-en de", "", "opus-mt-en\\de",
                           "xopus-mt-en-de", "opus-mt-\xc3\xa9", too_long.c_str()}) {
        auto checked = check_translation_model_id(id);
        ASSERT_FALSE(checked.ok()) << id;
        EXPECT_EQ(checked.error(), "invalid model") << id;
    }
}

// The three model folders are only computed here: asking for them must not create the Models
// folder or anything under it.
TEST(ModelFolders, LieUnderModelsInTheDataFolderAndAreNotCreated) {
    testing::UserFolders folders;
    const auto models = folders.data() / "Models";
    EXPECT_EQ(*manga_models_dir(), models / "Manga");
    EXPECT_EQ(*translation_model_dir("opus-mt-en-de"), models / "Translation" / "opus-mt-en-de");
    EXPECT_EQ(*piper_dir(), models / "Piper");
    EXPECT_FALSE(std::filesystem::exists(models));
}

TEST(ModelFolders, CarryTheDataFolderError) {
    testing::UserFolders folders;
    // A plain file named Covers in the data folder makes each model folder lookup fail, so the
    // lookups pass on the data folder's failure rather than returning a path.
    testing::write_text(folders.data() / "Covers", "a file where the folder belongs");
    for (const auto& folder : {manga_models_dir(), translation_model_dir("opus-mt-en-de"), piper_dir()}) {
        ASSERT_FALSE(folder.ok());
        EXPECT_EQ(folder.error(), "File exists");
    }
}

class ModelHubSetting : public ::testing::Test {
protected:
    // Clearing the setting after each test keeps a hub address from reaching later tests in the
    // same process.
    void TearDown() override { testing::clear_environment("PAGORA_MODEL_HUB"); }
};

TEST_F(ModelHubSetting, ReplacesTheHubAtTheStartOfCompiledAddresses) {
    // Cleared first, so the compiled hub base is used whatever the environment held when the test
    // began.
    testing::clear_environment("PAGORA_MODEL_HUB");
    EXPECT_EQ(translation_file_address("opus-mt-en-de", "config.json"),
              std::string(TRANSLATION_HUB_BASE) + "opus-mt-en-de/resolve/main/config.json");
    // Only the hub part at the start of an address is replaced; the repository path after it stays
    // as compiled, now behind the given base.
    testing::set_environment("PAGORA_MODEL_HUB", "http://127.0.0.1:9/");
    EXPECT_EQ(translation_file_address("opus-mt-en-de", "onnx/encoder_model_quantized.onnx"),
              "http://127.0.0.1:9/Xenova/opus-mt-en-de/resolve/main/onnx/encoder_model_quantized.onnx");
    EXPECT_EQ(piper_hub_base(), "http://127.0.0.1:9/rhasspy/piper-voices/resolve/main/");
    // An address that does not begin with the hub comes back unchanged.
    EXPECT_EQ(model_hub_address("https://elsewhere.example/x"), "https://elsewhere.example/x");
    // Every manga model file's address begins with the hub, so each one is moved to the test
    // server.
    for (const auto& file : MANGA_MODEL_FILES) {
        EXPECT_EQ(model_hub_address(file.address).rfind("http://127.0.0.1:9/", 0), 0u) << file.address;
    }
}

class FetchModelFile : public ::testing::Test {
protected:
    void SetUp() override { testing::set_environment("PAGORA_MODEL_HUB", m_server.base() + "/"); }
    void TearDown() override { testing::clear_environment("PAGORA_MODEL_HUB"); }

    // Fetches through the fixture's app, so its progress can be read back with events().
    Result<ModelBytes> fetch(const std::string& path, const std::filesystem::path& local) {
        return fetch_model_file(m_app, m_server.url(path), local);
    }
    // Turns each event the fake app recorded into a ModelProgress, expecting every one to be named
    // model-progress.
    std::vector<ModelProgress> events() const {
        std::vector<ModelProgress> progress;
        for (const auto& [name, payload] : m_app.events()) {
            EXPECT_EQ(name, "model-progress");
            progress.push_back({payload.at("file"), payload.at("loaded"), payload.at("total")});
        }
        return progress;
    }
    // Builds a body whose bytes don't repeat every 256: the i/251 term shifts the pattern, so byte
    // 251 is 1758 mod 256 = 222 where i*7 alone would give 221, and a misplaced or lost piece
    // shows as a different body.
    static std::string pattern(std::size_t size) {
        std::string body(size, '\0');
        for (std::size_t i = 0; i < size; ++i) body[i] = static_cast<char>(i * 7 + i / 251);
        return body;
    }
    static ModelBytes bytes_of(const std::string& text) { return ModelBytes(text.begin(), text.end()); }

    LocalHttpServer m_server;
    FakeApp m_app;
    TempDir m_dir;
};

// A file already at the target is returned as it stands, even when it differs from what the server
// holds, with no request and no progress event.
TEST_F(FetchModelFile, AnswersAFileOnDiskWithoutARequest) {
    testing::write_text(m_dir / "m/model.onnx", "damaged but present");
    m_server.serve("/model.onnx", "fresh");
    auto bytes = fetch("/model.onnx", m_dir / "m/model.onnx");
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(*bytes, bytes_of("damaged but present"));
    EXPECT_EQ(m_server.requests("/model.onnx"), 0);
    EXPECT_TRUE(m_app.events().empty());
}

// The same 2,000,000-byte body is sent with a length, closed by the connection, and chunked, each
// in 64 KiB pieces.
TEST_F(FetchModelFile, DownloadsWritesAndReportsProgressForEachBodyKind) {
    struct Case {
        const char* name;
        HttpRoute::Length length;
        bool announced;
    };
    const Case cases[] = {{"announced", HttpRoute::Length::announced, true},
                          {"close-delimited", HttpRoute::Length::none, false},
                          {"chunked", HttpRoute::Length::chunked, false}};
    const std::string body = pattern(2'000'000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh FakeApp per case keeps one case's events out of the next.
        FakeApp app;
        // The case name in both the route and the local folder gives each case its own address and
        // file.
        const std::string path = std::string("/r/") + c.name + "/weights.onnx";
        m_server.route(path, {.body = body, .length = c.length, .piece_size = 65'536});
        // The deep folder doesn't exist yet, so the fetch must create the parent folders itself.
        const auto local = m_dir / c.name / "deep/weights.onnx";
        auto bytes = fetch_model_file(app, m_server.url(path), local);
        ASSERT_TRUE(bytes.ok()) << bytes.error();
        EXPECT_EQ(*bytes, bytes_of(body));
        EXPECT_EQ(testing::read_bytes(local), bytes_of(body));
        // Nothing but the model is left beside it: no temporary file of the download.
        EXPECT_EQ(testing::names_in(local.parent_path()), std::vector<std::string>{"weights.onnx"});

        // Every event but an announced download's closing one must come more than PROGRESS_STEP
        // bytes after the previous, and total stays 0 when no length was sent.
        std::uint64_t last = 0;
        const auto sent = app.events();
        ASSERT_FALSE(sent.empty());
        for (std::size_t i = 0; i < sent.size(); ++i) {
            const auto& payload = sent[i].second;
            EXPECT_EQ(payload.at("file"), "weights.onnx");
            EXPECT_EQ(payload.at("total"), c.announced ? 2'000'000u : 0u);
            const std::uint64_t loaded = payload.at("loaded");
            const bool final_event = c.announced && i + 1 == sent.size();
            if (!final_event) EXPECT_GT(loaded - last, PROGRESS_STEP);
            last = loaded;
        }
        // Only an announced length ends with an event at the full size; otherwise the last event
        // falls short, as 1,769,472 does in the meter test.
        if (c.announced) EXPECT_EQ(last, 2'000'000u);
        else EXPECT_LT(last, 2'000'000u);
    }
}

// Neither an empty body, sized or chunked, nor a web page is written, and the error names only the
// last segment of the address.
TEST_F(FetchModelFile, AnEmptyBodyOrAWebPageIsNeverStored) {
    struct Case {
        const char* path;
        HttpRoute route;
        std::string error;
    };
    // The last two cases show both ways a page is found: by how the body starts, even after
    // leading bytes, a line break, spaces and an uppercase tag, and by a text/html content type,
    // even when the body itself is plain text.
    const Case cases[] = {
        {"/empty.json", {.body = ""}, "network: the server sent an empty file for empty.json"},
        {"/empty-chunked.onnx", {.body = "", .length = HttpRoute::Length::chunked},
         "network: the server sent an empty file for empty-chunked.onnx"},
        {"/portal.onnx", {.body = "<!DOCTYPE html><html><body>Sign in to the network</body></html>"},
         "network: the server sent a web page in place of portal.onnx"},
        {"/indented.json", {.body = "\xEF\xBB\xBF\r\n  <HTML><head></head></HTML>"},
         "network: the server sent a web page in place of indented.json"},
        {"/typed.txt", {.body = "[PAD]\n[UNK]\n", .content_type = "text/html; charset=utf-8"},
         "network: the server sent a web page in place of typed.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        m_server.route(c.path, c.route);
        auto bytes = fetch(c.path, m_dir / "kept" / "file");
        ASSERT_FALSE(bytes.ok());
        EXPECT_EQ(bytes.error(), c.error);
        // The parent folder is checked, not the file, so nothing at all may remain where the file
        // would go.
        EXPECT_FALSE(std::filesystem::exists(m_dir / "kept"));
    }
}

// Leading whitespace is skipped and the tag matches in any case; "<html" is enough without a
// closing bracket, while "<htm", an XML prolog, html inside JSON, html after other text or after
// binary bytes, and an empty body are not pages.
TEST(LooksLikeWebPage, OnlyForAnHtmlDocument) {
    const std::pair<std::string, bool> cases[] = {
        {"<!doctype html>", true},
        {"\n\t <html lang=\"en\">", true},
        {"<HtMl>", true},
        {"<html", true},
        {"<htm", false},
        {"<?xml version=\"1.0\"?>", false},
        {"{\"model\": \"<html>\"}", false},
        {"[PAD]\n<html>", false},
        {std::string("\x08\x07\x12\x04<html>", 8), false},
        {"", false},
    };
    for (const auto& [body, expected] : cases) {
        const ModelBytes bytes(body.begin(), body.end());
        EXPECT_EQ(looks_like_web_page(bytes), expected) << body;
    }
}

// A size or digest that differs from the expected file fails the fetch with a plain message for
// the reader, while the stderr log gets both sizes and both digests.
TEST_F(FetchModelFile, ADownloadThatDiffersFromThePublishedFileStoresNothingAndSaysSoPlainly) {
    const std::string body = pattern(10'000);
    // The digest of the body actually served, so each case below differs from the truth in one
    // respect only.
    const std::string digest = sha256_hex(bytes_of(body));
    m_server.serve("/model.onnx", body);
    // A digest of the right length that isn't the served body's.
    const std::string other_digest(64, '0');
    struct Case {
        ExpectedFile expected;
        std::string logged;
    };
    // The first case expects one byte more than is sent with the right digest; the second expects
    // the right size with another digest.
    const Case cases[] = {
        {{10'001, digest}, "model.onnx is not the published file: expected 10001 bytes with SHA-256 " + digest +
                               ", received 10000 bytes with SHA-256 " + digest},
        {{10'000, other_digest}, "model.onnx is not the published file: expected 10000 bytes with SHA-256 " +
                                     other_digest + ", received 10000 bytes with SHA-256 " + digest},
    };
    for (const Case& c : cases) {
        ::testing::internal::CaptureStderr();
        auto bytes = fetch_model_file(m_app, m_server.url("/model.onnx"), m_dir / "checked" / "model.onnx",
                                      {.expected = c.expected});
        const std::string log = ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(bytes.ok());
        // The reader is told what happened and what to do; the figures go to the log.
        EXPECT_EQ(bytes.error(),
                  "The downloaded model.onnx was damaged or has been changed on the server, so it was removed. Try "
                  "again.");
        EXPECT_NE(log.find(c.logged), std::string::npos) << log;
        // The checked folder must be gone after each failure.
        EXPECT_FALSE(std::filesystem::exists(m_dir / "checked"));
    }
    // With the true size and digest the same address succeeds, so the failed checks left nothing
    // behind that a later fetch would answer from disk.
    auto bytes = fetch_model_file(m_app, m_server.url("/model.onnx"), m_dir / "checked" / "model.onnx",
                                  {.expected = ExpectedFile{10'000, digest}});
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(testing::read_bytes(m_dir / "checked" / "model.onnx"), bytes_of(body));
}

// Starts the count of the largest resident size of this process anew; false
// where the system keeps no such count (Windows' is never reset).
bool reset_peak_memory() {
#ifdef _WIN32
    return false;
#else
    // Writing 5 to clear_refs resets this process's peak resident size, the VmHWM figure read
    // below; good() is false where the file can't be opened or written, and the memory test is
    // then skipped.
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    return clear.good();
#endif
}
// The largest resident size since the last reset, in bytes.
std::uint64_t peak_memory() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // VmHWM is given in kB after spaces, as in "VmHWM:   51200 kB"; stoull skips the spaces
        // and stops at " kB", so that line gives 51,200 × 1024 = 52,428,800 bytes.
        if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6)) * 1024;
    }
    // 0 when the status file has no such line.
    return 0;
}

// The bodies run to 128 MiB or without end, yet the process's peak may grow by less than 48 MiB
// during a fetch, which a 128 MiB body held whole in memory would exceed.
TEST_F(FetchModelFile, ABodyGoesToItsFileAsItComesAndNeverWholeIntoMemory) {
    if (!reset_peak_memory()) GTEST_SKIP() << "the system keeps no peak of a process's memory";
    // 64 KiB of pattern, which the server repeats or sends without end.
    const std::string block = pattern(1 << 16);
    constexpr std::uint64_t kMiB = 1 << 20;
    const std::string zeros(64, '0');
    struct Case {
        const char* name;
        HttpRoute route;
        DownloadOptions options;
        std::string error_start;
    };
    // In "announced longer than published" 32 × 64 KiB = 2 MiB are announced against an expected 1
    // MiB; in "whole but altered" 2048 × 64 KiB = 128 MiB, the expected size, so only the digest
    // differs.
    const Case cases[] = {
        // A body without end, as a broken or hostile server sends it: it runs
        // into the size limit without the program growing with it.
        {"endless chunked", {.body = block, .length = HttpRoute::Length::chunked, .endless = true},
         {.max_bytes = 128 * kMiB}, "download too large: "},
        {"endless without a length", {.body = block, .length = HttpRoute::Length::none, .endless = true},
         {.max_bytes = 128 * kMiB}, "download too large: "},
        // Longer than the published file: stopped as soon as that shows.
        {"endless but published", {.body = block, .length = HttpRoute::Length::chunked, .endless = true},
         {.expected = ExpectedFile{1 * kMiB, zeros}},
         "The downloaded big.onnx was damaged or has been changed on the server, so it was removed. Try again."},
        {"announced longer than published", {.body = block, .repeat = 32}, {.expected = ExpectedFile{1 * kMiB, zeros}},
         "The downloaded big.onnx was damaged or has been changed on the server, so it was removed. Try again."},
        // A whole body of 128 MiB that is not the published file.
        {"whole but altered", {.body = block, .repeat = 2048}, {.expected = ExpectedFile{128 * kMiB, zeros}},
         "The downloaded big.onnx was damaged or has been changed on the server, so it was removed. Try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_server.route("/big.onnx", c.route);
        ::testing::internal::CaptureStderr();
        // The peak is reset and read just before the fetch so grown covers this case alone, not
        // earlier cases or setup.
        reset_peak_memory();
        const std::uint64_t before = peak_memory();
        auto bytes = fetch_model_file(m_app, m_server.url("/big.onnx"), m_dir / "big" / "big.onnx", c.options);
        const std::uint64_t grown = peak_memory() - before;
        ::testing::internal::GetCapturedStderr();
        ASSERT_FALSE(bytes.ok());
        EXPECT_EQ(bytes.error().substr(0, c.error_start.size()), c.error_start) << bytes.error();
        EXPECT_LT(grown, 48 * kMiB) << "the peak grew by " << grown / kMiB << " MiB";
        EXPECT_FALSE(std::filesystem::exists(m_dir / "big"));
    }
}

// The limit counts time without bytes, not total time: a 2.5 s pause after a piece fails at the 1
// s limit, while five pieces 400 ms apart take about 2 s in all and still succeed.
TEST_F(FetchModelFile, ADownloadThatStallsFailsWithANetworkError) {
    // A piece, then silence longer than the limit.
    m_server.route("/stalled.onnx", {.body = pattern(3'000), .piece_size = 1'000, .piece_delay = 2'500ms});
    auto bytes = fetch_model_file(m_app, m_server.url("/stalled.onnx"), m_dir / "stalled.onnx",
                                  {.stall_limit = std::chrono::seconds(1)});
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error(), "network: no bytes received for 1 seconds");
    EXPECT_FALSE(std::filesystem::exists(m_dir / "stalled.onnx"));

    // Slow but steady: every pause is shorter than the limit.
    m_server.route("/steady.onnx", {.body = pattern(5'000), .piece_size = 1'000, .piece_delay = 400ms});
    bytes = fetch_model_file(m_app, m_server.url("/steady.onnx"), m_dir / "steady.onnx",
                             {.stall_limit = std::chrono::seconds(1)});
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(*bytes, bytes_of(pattern(5'000)));
}

// Each failure, from an HTTP status, a cut body, an announced size over the limit or a redirect
// loop, leaves no folder behind, and the status failures carry the plain texts of
// refused_status_text.
TEST_F(FetchModelFile, FailuresWriteNothing) {
    struct Case {
        const char* path;
        HttpRoute route;
        std::string error_start;
    };
    const std::string body = pattern(100'000);
    // /cut-short stops after 50,000 of 100,000 bytes; /too-large announces 3,000,000,000 bytes but
    // sends four, and its error gives the announced figure.
    const Case cases[] = {
        {"/not-found", {.status = 404, .body = "gone"}, "The server does not have not-found (error 404)."},
        {"/server-error", {.status = 503},
         "The server could not send server-error because of a problem on its side (error 503). Try again later."},
        {"/redirect-without-target", {.status = 302, .body = "x"},
         "The server sent redirect-without-target on to an address it did not give (error 302)."},
        {"/cut-short", {.body = body, .piece_size = 10'000, .cut_after = 50'000}, "network: "},
        {"/cut-short-chunked", {.body = body, .length = HttpRoute::Length::chunked, .cut_after = 50'000}, "network: "},
        {"/too-large", {.body = "tiny", .announce = 3'000'000'000ull}, "download too large: 3000000000 bytes"},
        {"/loop", {.status = 302, .location = "/loop"}, "network: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Wine's WinHTTP ends a chunked body that the server cut off as if it
        // were whole.
        if (c.route.length == HttpRoute::Length::chunked && testing::running_under_wine()) continue;
        m_server.route(c.path, c.route);
        const auto local = m_dir / "new-folder" / "file.onnx";
        auto bytes = fetch(c.path, local);
        ASSERT_FALSE(bytes.ok());
        EXPECT_EQ(bytes.error().substr(0, c.error_start.size()), c.error_start) << bytes.error();
        // A network error must carry some detail after its prefix.
        if (c.error_start == "network: ") EXPECT_GT(bytes.error().size(), c.error_start.size());
        EXPECT_FALSE(std::filesystem::exists(m_dir / "new-folder"));
    }
    // The loop route redirects to itself, and the server counts 11 requests before the client
    // gives up.
    EXPECT_EQ(m_server.requests("/loop"), 11);
}

TEST_F(FetchModelFile, ARefusedConnectionIsANetworkError) {
    int port = 0;
    {
        // A server made and destroyed in its own scope leaves a loopback port that nothing listens
        // on.
        LocalHttpServer closed;
        port = closed.port();
    }
    auto bytes = fetch_model_file(m_app, "http://127.0.0.1:" + std::to_string(port) + "/x.onnx", m_dir / "x.onnx");
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().rfind("network: ", 0), 0u) << bytes.error();
    EXPECT_FALSE(std::filesystem::exists(m_dir / "x.onnx"));
}

// The redirect is followed to its target, yet progress is named after the first address:
// model.onnx, with 9 bytes loaded, the length of "the model".
TEST_F(FetchModelFile, FollowsRedirectsAndNamesProgressAfterTheFirstAddress) {
    m_server.route("/hub/model.onnx", {.status = 302, .location = "/storage/blob-1234"});
    m_server.serve("/storage/blob-1234", "the model");
    auto bytes = fetch("/hub/model.onnx", m_dir / "model.onnx");
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(*bytes, bytes_of("the model"));
    const auto sent = events();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].file, "model.onnx");
    EXPECT_EQ(sent[0].loaded, 9u);
}

TEST_F(FetchModelFile, ARedirectBeyondLoopbackIsRefusedBeforeAnyConnection) {
    // A server on every address of this machine: a client that connected to
    // 0.0.0.0 would reach it.
    LocalHttpServer beyond(LocalHttpServer::Listen::all_addresses);
    beyond.serve("/model.onnx", "not for a loopback-only client");
    const std::string target = "http://0.0.0.0:" + std::to_string(beyond.port()) + "/model.onnx";
    m_server.route("/away.onnx", {.status = 302, .location = target});
    auto bytes = fetch("/away.onnx", m_dir / "away.onnx");
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error(),
              "network: refused to connect to " + target + ": only this machine's loopback addresses are allowed");
    // The first address is asked once, and the server beyond sees no connection at all.
    EXPECT_EQ(m_server.requests("/away.onnx"), 1);
    EXPECT_EQ(beyond.connections(), 0);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "away.onnx"));

    // The same server through a loopback address is reached.
    m_server.route("/near.onnx", {.status = 302, .location = beyond.url("/model.onnx")});
    // Through its loopback address the same server answers, so the refusal came from the address
    // and not from the server.
    auto through_loopback = fetch("/near.onnx", m_dir / "near.onnx");
    ASSERT_TRUE(through_loopback.ok()) << through_loopback.error();
    EXPECT_EQ(beyond.connections(), 1);
}

// Each status becomes a plain sentence naming the file: 404 and 410 as missing, 401 and 403 as
// refused, 429 as busy, 500 and 503 as a problem on the server's side, 302 as a redirect without a
// target, and any other as not sent.
TEST(RefusedStatusText, SaysWhatTheServerAnswered) {
    const std::pair<long, std::string> cases[] = {
        {404, "The server does not have speaker_3.mp3 (error 404)."},
        {410, "The server does not have speaker_3.mp3 (error 410)."},
        {403, "The server refused to send speaker_3.mp3 (error 403)."},
        {401, "The server refused to send speaker_3.mp3 (error 401)."},
        {429, "The server is too busy to send speaker_3.mp3 now (error 429). Try again later."},
        {500, "The server could not send speaker_3.mp3 because of a problem on its side (error 500). Try again later."},
        {503, "The server could not send speaker_3.mp3 because of a problem on its side (error 503). Try again later."},
        {302, "The server sent speaker_3.mp3 on to an address it did not give (error 302)."},
        {418, "The server did not send speaker_3.mp3 (error 418)."},
    };
    for (const auto& [status, text] : cases) {
        const std::string said = refused_status_text(status, "speaker_3.mp3");
        EXPECT_EQ(said, text);
        // The page would put its connection message in place of a text that
        // names the network or HTTP, and the network did answer.
        for (const char* word : {"network", "http", "HTTP", "internet"}) {
            EXPECT_EQ(said.find(word), std::string::npos) << said;
        }
    }
}

// Without the hub setting a plain http address is refused before any request, even on loopback.
TEST_F(FetchModelFile, PlainHttpNeedsTheTestSetting) {
    testing::clear_environment("PAGORA_MODEL_HUB");
    m_server.serve("/model.onnx", "bytes");
    auto bytes = fetch("/model.onnx", m_dir / "model.onnx");
    ASSERT_FALSE(bytes.ok());
    EXPECT_EQ(bytes.error().rfind("network: ", 0), 0u) << bytes.error();
    EXPECT_EQ(m_server.requests("/model.onnx"), 0);
}

// Four threads fetching the same target at once share one download: 400,000 bytes in 20 pieces 5
// ms apart keep it open for at least 100 ms, the server sees one request, and every thread gets
// the whole body.
TEST_F(FetchModelFile, ConcurrentFetchesOfOneFileMakeOneRequest) {
    m_server.route("/slow.onnx", {.body = pattern(400'000), .piece_size = 20'000, .piece_delay = 5ms});
    const auto local = m_dir / "slow.onnx";
    std::vector<std::thread> threads;
    // Each slot starts as a failure, so a thread that never assigns shows up as one.
    std::vector<Result<ModelBytes>> results(4, fail("not run"));
    for (std::size_t i = 0; i < results.size(); ++i) {
        threads.emplace_back([&, i] { results[i] = fetch("/slow.onnx", local); });
    }
    for (auto& thread : threads) thread.join();
    for (const auto& result : results) {
        ASSERT_TRUE(result.ok()) << result.error();
        EXPECT_EQ(*result, bytes_of(pattern(400'000)));
    }
    EXPECT_EQ(m_server.requests("/slow.onnx"), 1);
}

// A fetch that waits on another's download of the same target makes its own request when that
// download fails.
TEST_F(FetchModelFile, AFetchWaitingOnAFailedDownloadTriesAgain) {
    m_server.route("/flaky.onnx", {.body = std::string(100'000, 'x'), .piece_size = 10'000,
                                   .piece_delay = 20ms, .cut_after = 60'000});
    const auto local = m_dir / "flaky.onnx";
    std::thread first([&] {
        auto cut = fetch("/flaky.onnx", local);
        ASSERT_FALSE(cut.ok());
        EXPECT_EQ(cut.error().rfind("network: ", 0), 0u) << cut.error();
    });
    while (m_server.requests("/flaky.onnx") == 0) std::this_thread::sleep_for(1ms);
    // The new route gives the retry a whole body; the first download, already under way, is cut
    // after 60,000 bytes.
    m_server.serve("/flaky.onnx", "second time lucky");
    auto second = fetch("/flaky.onnx", local);
    first.join();
    ASSERT_TRUE(second.ok()) << second.error();
    EXPECT_EQ(*second, bytes_of("second time lucky"));
    // One request for the cut download and one for the retry.
    EXPECT_EQ(m_server.requests("/flaky.onnx"), 2);
}

}  // namespace
}  // namespace pagora
