// Session creation and one run of a large generated model, and a large model
// download from a loopback server (throughput and the downloader's peak
// memory).
//
// Usage: build/inference_runtime_bench [model megabytes = 60] [download megabytes = 200]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <curl/curl.h>

#include "inference/model_store.h"
#include "inference/ort_session.h"
#include "support/fake_app.h"
#include "support/local_http_server.h"
#include "support/python_models.h"
#include "support/temp_dir.h"
#include "support/bench_timing.h"

using namespace pagora;
using bench::Clock;
using bench::seconds_since;

namespace {

// Peak resident size of the whole process so far, in KiB as getrusage gives ru_maxrss on Linux; it
// only grows over the process's life, so a reading covers everything that ran before it.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads the second field of /proc/self/statm, the resident page count, and turns pages into KiB; a
// missing file or a short read gives 0. Example: 25,000 pages of 4096 bytes are 25,000 × 4 =
// 100,000 KiB.
long current_rss_kib() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(statm);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Generates a model of about `megabytes` MB with the Python script into a temporary folder, then,
// three times, builds a session from the bytes in memory and runs it twice on one input; the two
// runs are timed apart so a slower first run shows against the second.
int session_bench(int megabytes) {
    testing::TempDir dir;
    if (!testing::run_model_script("tests/inference/models/make_models.py", dir.path(),
                                   "--large " + std::to_string(megabytes))) {
        std::fprintf(stderr, "model script failed\n");
        return 1;
    }
    const auto bytes = testing::read_bytes(dir / "large.onnx");
    std::printf("model: %.1f MB\n", bytes.size() / 1e6);
    // Set up once, before any round; a failure ends the benchmark with 1.
    if (!init_ort_env().ok()) return 1;
    for (int round = 0; round < 3; ++round) {
        const auto start = Clock::now();
        auto session = session_from_bytes(bytes);
        const double create = seconds_since(start);
        if (!session.ok()) {
            std::fprintf(stderr, "%s\n", session.error().c_str());
            return 1;
        }
        // One row of 1024 values at 0.5, given to the input named x; the same tensor serves both
        // runs of the round.
        auto x = Tensor::float32(std::vector<float>(1024, 0.5f), {1, 1024});
        const SessionInput inputs[] = {{"x", x->value()}};
        const auto run_start = Clock::now();
        auto outputs = session->run(inputs);
        const double first_run = seconds_since(run_start);
        const auto second_start = Clock::now();
        outputs = session->run(inputs);
        const double second_run = seconds_since(second_start);
        std::printf("round %d: session_from_bytes %.3f s, first run %.4f s, second run %.4f s\n", round, create,
                    first_run, second_run);
    }
    return 0;
}

// Write callback that takes and drops every chunk; returning size × count tells curl all bytes
// were accepted, so the transfer goes on to its end.
std::size_t discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// The same body fetched by the HTTP client alone into nothing: the ceiling.
double bare_client_seconds(const std::string& url) {
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &discard);
    const auto start = Clock::now();
    curl_easy_perform(curl);
    const double elapsed = seconds_since(start);
    curl_easy_cleanup(curl);
    return elapsed;
}

// Forks a loopback server for the body, learns its port through a pipe, points the model hub
// variable at it, then times fetch_model_file and, against the same server, the bare client.
int download_bench(int megabytes) {
    int ports[2];
    // ports[1] is the write end the child sends its port through as raw int bytes; the parent
    // blocks in read on ports[0] until they arrive, so no URL is built before the server has a
    // port.
    if (pipe(ports) != 0) return 1;
    const pid_t server = fork();
    if (server == 0) {
        // The server lives in its own process, so its copy of the body does
        // not count towards the downloader's memory.
        testing::LocalHttpServer http;
        // `megabytes` << 20 is MiB: 200 gives a body of 209,715,200 bytes, served in 65,536-byte
        // pieces.
        http.route("/big.onnx", {.body = std::string(static_cast<std::size_t>(megabytes) << 20, 'm'),
                                 .piece_size = 1 << 16});
        const int port = http.port();
        if (write(ports[1], &port, sizeof port) != sizeof port) _exit(1);
        // The child blocks here until the parent's SIGTERM, whose default action ends it.
        pause();
        _exit(0);
    }
    int port = 0;
    if (read(ports[0], &port, sizeof port) != sizeof port) return 1;
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    // Overwrite flag 1 replaces any hub value already in the environment; the trailing slash makes
    // it a base path.
    setenv("PAGORA_MODEL_HUB", (base + "/").c_str(), 1);

    testing::TempDir dir;
    testing::FakeApp app;
    // Taken just before the fetch, as the baseline the peak is printed against.
    const long rss_before = current_rss_kib();
    const auto start = Clock::now();
    auto bytes = fetch_model_file(app, base + "/big.onnx", dir / "Models/big.onnx");
    const double elapsed = seconds_since(start);
    const double bare = bare_client_seconds(base + "/big.onnx");
    // The server is stopped and reaped before the result is checked, so a failed fetch does not
    // leave the child running.
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    if (!bytes.ok()) {
        std::fprintf(stderr, "%s\n", bytes.error().c_str());
        return 1;
    }
    // Counted in decimal MB: the 209,715,200-byte body prints as 209.7 MB, and the rate is that
    // over the elapsed seconds.
    const double mb = bytes->size() / 1e6;
    std::printf("download: %.1f MB in %.2f s = %.0f MB/s (written through the temporary file), %zu events\n", mb,
                elapsed, mb / elapsed, app.events().size());
    std::printf("the bare HTTP client into nothing, same server: %.2f s = %.0f MB/s\n", bare, mb / bare);
    std::printf("memory: resident before %.1f MB, peak %.1f MB (body %.1f MB)\n", rss_before / 1024.0,
                peak_rss_kib() / 1024.0, mb);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, so such an argument means a size of 0 rather
    // than the default.
    const int model_megabytes = argc > 1 ? std::atoi(argv[1]) : 60;
    const int download_megabytes = argc > 2 ? std::atoi(argv[2]) : 200;
    // The download first, so the peak memory is the downloader's alone.
    if (download_bench(download_megabytes) != 0) return 1;
    return session_bench(model_megabytes);
}
