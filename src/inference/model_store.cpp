#include "inference/model_store.h"

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

#include <curl/curl.h>

#include "common/sha256.h"
#include "storage/atomic_write.h"
#include "storage/data_folder.h"
#include "storage/file_io.h"
#include "storage/safe_name.h"

namespace pagora {

namespace {

constexpr long TOTAL_TIME_LIMIT_SECONDS = 900;
constexpr long MAX_REDIRECTS = 10;

std::optional<std::string> hub_override() {
    const char* value = std::getenv("PAGORA_MODEL_HUB");
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// The paths being downloaded right now, process-wide, so that two fetches of
// one file never write its temporary file at the same time.
class DownloadsInProgress {
public:
    // Waits until no other fetch holds `path`, then holds it.
    void claim(const std::filesystem::path& path) {
        std::unique_lock lock(m_mutex);
        m_ended.wait(lock, [&] { return m_paths.count(path) == 0; });
        m_paths.insert(path);
    }
    void release(const std::filesystem::path& path) {
        {
            std::lock_guard lock(m_mutex);
            m_paths.erase(path);
        }
        m_ended.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_ended;
    std::set<std::filesystem::path> m_paths;
};

DownloadsInProgress& downloads_in_progress() {
    static DownloadsInProgress downloads;
    return downloads;
}

class DownloadClaim {
public:
    explicit DownloadClaim(std::filesystem::path path) : m_path(std::move(path)) {
        downloads_in_progress().claim(m_path);
    }
    ~DownloadClaim() { downloads_in_progress().release(m_path); }
    DownloadClaim(const DownloadClaim&) = delete;
    DownloadClaim& operator=(const DownloadClaim&) = delete;

private:
    std::filesystem::path m_path;
};

bool is_loopback(std::string_view ip) {
    return ip.substr(0, 4) == "127." || ip == "::1" || ip.substr(0, 7) == "::ffff:127.";
}

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// The state of one transfer, shared with the client's callbacks.
struct Transfer {
    AppHandle* app = nullptr;
    std::string file;
    ModelBytes body;
    std::optional<ProgressMeter> meter;
    long status = 0;
    std::uint64_t total = 0;
    bool refused_status = false;
    std::optional<std::uint64_t> too_large;
    CURL* handle = nullptr;
    // The stall rule: the time the last byte (or the start) was seen.
    std::chrono::seconds stall_limit{0};
    std::chrono::steady_clock::time_point last_bytes;
    curl_off_t last_received = -1;
    bool stalled = false;
};

// Called before any body byte: reads the status and the announced length.
bool start_body(Transfer& transfer) {
    curl_easy_getinfo(transfer.handle, CURLINFO_RESPONSE_CODE, &transfer.status);
    if (transfer.status < 200 || transfer.status > 299) {
        transfer.refused_status = true;
        return false;
    }
    curl_off_t length = -1;
    curl_easy_getinfo(transfer.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    transfer.total = length > 0 ? static_cast<std::uint64_t>(length) : 0;
    if (transfer.total > MAX_DOWNLOAD_BYTES) {
        transfer.too_large = transfer.total;
        return false;
    }
    transfer.body.reserve(transfer.total);
    transfer.meter.emplace(transfer.file, transfer.total);
    return true;
}

std::size_t receive_piece(char* data, std::size_t size, std::size_t count, void* user) {
    auto& transfer = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (!transfer.meter && !start_body(transfer)) return 0;
    if (transfer.body.size() + bytes > MAX_DOWNLOAD_BYTES) {
        transfer.too_large = transfer.body.size() + bytes;
        return 0;
    }
    transfer.body.insert(transfer.body.end(), data, data + bytes);
    if (auto event = transfer.meter->add(bytes)) transfer.app->emit("model-progress", to_json(*event));
    return bytes;
}

// Called by the client about once a second, also while nothing arrives.
int watch_for_stall(void* user, curl_off_t, curl_off_t received, curl_off_t, curl_off_t) {
    auto& transfer = *static_cast<Transfer*>(user);
    const auto now = std::chrono::steady_clock::now();
    if (received != transfer.last_received) {
        transfer.last_received = received;
        transfer.last_bytes = now;
        return 0;
    }
    if (now - transfer.last_bytes < transfer.stall_limit) return 0;
    transfer.stalled = true;
    return 1;
}

int check_loopback_connection(void*, char* primary_ip, char*, int, int) {
    return is_loopback(primary_ip) ? CURL_PREREQFUNC_OK : CURL_PREREQFUNC_ABORT;
}

Result<ModelBytes> download(AppHandle& app, std::string_view address, std::chrono::seconds stall_limit) {
    static const CURLcode global_init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (global_init != CURLE_OK) return fail("network: " + std::string(curl_easy_strerror(global_init)));

    std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
    if (!handle) return fail("network: the HTTP client could not be created");
    CURL* curl = handle.get();
    Transfer transfer;
    transfer.app = &app;
    transfer.file = std::string(download_file_name(address));
    transfer.handle = curl;
    transfer.stall_limit = stall_limit;
    transfer.last_bytes = std::chrono::steady_clock::now();
    char error_text[CURL_ERROR_SIZE] = {};
    const std::string url(address);
    const bool loopback_only = hub_override().has_value();

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, loopback_only ? "http,https" : "https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, loopback_only ? "http,https" : "https");
    if (loopback_only) curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, &check_loopback_connection);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, TOTAL_TIME_LIMIT_SECONDS);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "pagora/" PAGORA_VERSION);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &receive_piece);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &watch_for_stall);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);

    const CURLcode result = curl_easy_perform(curl);
    if (transfer.stalled) {
        return fail("network: no bytes received for " + std::to_string(stall_limit.count()) + " seconds");
    }
    if (transfer.refused_status) return fail("http " + std::to_string(transfer.status));
    if (transfer.too_large) return fail("download too large: " + std::to_string(*transfer.too_large) + " bytes");
    if (result != CURLE_OK) {
        return fail("network: " + std::string(error_text[0] != '\0' ? error_text : curl_easy_strerror(result)));
    }
    if (!transfer.meter && !start_body(transfer)) {
        // No body at all: the status and length are read here.
        if (transfer.refused_status) return fail("http " + std::to_string(transfer.status));
        return fail("download too large: " + std::to_string(*transfer.too_large) + " bytes");
    }
    if (transfer.total > 0 && transfer.body.size() != transfer.total) {
        return fail("network: the body ended after " + std::to_string(transfer.body.size()) + " of " +
                    std::to_string(transfer.total) + " bytes");
    }
    const char* content_type = nullptr;
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &content_type);
    if (transfer.body.empty()) return fail("network: the server sent an empty file for " + transfer.file);
    if ((content_type != nullptr && std::string_view(content_type).starts_with("text/html")) ||
        looks_like_web_page(transfer.body)) {
        return fail("network: the server sent a web page in place of " + transfer.file);
    }
    return std::move(transfer.body);
}

Status check_expected(std::string_view address, const ModelBytes& bytes, const ExpectedFile& expected) {
    const std::string digest = sha256_hex(bytes);
    if (bytes.size() == expected.size && digest == expected.sha256) return {};
    return fail(std::string(download_file_name(address)) + " is not the published file: expected " +
                std::to_string(expected.size) + " bytes with SHA-256 " + std::string(expected.sha256) +
                ", received " + std::to_string(bytes.size()) + " bytes with SHA-256 " + digest);
}

}  // namespace

std::string model_hub_address(std::string_view compiled_address) {
    const auto replacement = hub_override();
    if (!replacement || compiled_address.substr(0, MODEL_HUB.size()) != MODEL_HUB) {
        return std::string(compiled_address);
    }
    return *replacement + std::string(compiled_address.substr(MODEL_HUB.size()));
}

std::string translation_hub_base() { return model_hub_address(TRANSLATION_HUB_BASE); }
std::string piper_hub_base() { return model_hub_address(PIPER_HUB_BASE); }

std::string translation_file_address(std::string_view model_id, std::string_view file) {
    return translation_hub_base() + std::string(model_id) + "/resolve/main/" + std::string(file);
}

nlohmann::json to_json(const ModelProgress& progress) {
    return nlohmann::json{{"file", progress.file}, {"loaded", progress.loaded}, {"total", progress.total}};
}

std::optional<ModelProgress> ProgressMeter::add(std::uint64_t piece_size) {
    m_loaded += piece_size;
    if (m_loaded - m_last > PROGRESS_STEP || m_loaded == m_total) {
        m_last = m_loaded;
        return ModelProgress{m_file, m_loaded, m_total};
    }
    return std::nullopt;
}

std::string_view download_file_name(std::string_view address) {
    const std::size_t slash = address.rfind('/');
    return slash == std::string_view::npos ? address : address.substr(slash + 1);
}

Result<ModelBytes> fetch_model_file(AppHandle& app, std::string_view address,
                                    const std::filesystem::path& local_path, const DownloadOptions& options) {
    std::error_code no_working_folder;
    std::filesystem::path key = std::filesystem::absolute(local_path, no_working_folder);
    if (no_working_folder) key = local_path;
    key = key.lexically_normal();
    DownloadClaim claim(key);
    if (auto on_disk = read_regular_file(local_path)) return std::move(on_disk).value();

    PAGORA_TRY(ModelBytes bytes, download(app, address, options.stall_limit));
    if (options.expected) PAGORA_CHECK(check_expected(address, bytes, *options.expected));
    PAGORA_CHECK(make_directories(local_path.parent_path()));
    PAGORA_CHECK(write_atomic(local_path, bytes));
    return bytes;
}

bool looks_like_web_page(std::span<const std::uint8_t> body) {
    std::size_t at = 0;
    if (body.size() >= 3 && body[0] == 0xEF && body[1] == 0xBB && body[2] == 0xBF) at = 3;
    while (at < body.size() && std::isspace(body[at])) ++at;
    auto starts_with = [&](std::string_view word) {
        if (body.size() - at < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (std::tolower(body[at + i]) != word[i]) return false;
        }
        return true;
    };
    return starts_with("<!doctype html") || starts_with("<html");
}

Result<std::string> check_translation_model_id(std::string_view id) {
    constexpr std::string_view prefix = "opus-mt-";
    if (id.substr(0, prefix.size()) != prefix || !check_safe_name(id).ok()) return fail("invalid model");
    return std::string(id);
}

Result<std::filesystem::path> models_dir() {
    PAGORA_TRY(auto data, data_dir());
    return data / "Models";
}

Result<std::filesystem::path> manga_models_dir() {
    PAGORA_TRY(auto models, models_dir());
    return models / "Manga";
}

Result<std::filesystem::path> translation_model_dir(std::string_view model_id) {
    PAGORA_TRY(auto models, models_dir());
    return models / "Translation" / model_id;
}

Result<std::filesystem::path> piper_dir() {
    PAGORA_TRY(auto models, models_dir());
    return models / "Piper";
}

}  // namespace pagora
