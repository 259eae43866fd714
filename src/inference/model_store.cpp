#include "inference/model_store.h"

#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

#include "common/ascii_case.h"
#include "common/sha256.h"
#include "platform/http_download.h"
#include "storage/atomic_write.h"
#include "storage/data_folder.h"
#include "storage/file_io.h"
#include "storage/safe_name.h"

namespace pagora {

namespace {

constexpr long TOTAL_TIME_LIMIT_SECONDS = 900;
constexpr int MAX_REDIRECTS = 10;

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

// Collects one download's body while it reports progress, and stops the
// transfer at a refused status or a body beyond the size limit.
class ModelBody : public HttpReceiver {
public:
    ModelBody(AppHandle& app, std::string file) : m_app(app), m_file(std::move(file)) {}

    bool head(const HttpHead& head) override {
        m_started = true;
        m_status = head.status;
        m_content_type = head.content_type;
        if (m_status < 200 || m_status > 299) {
            m_refused_status = true;
            return false;
        }
        m_total = head.length;
        if (m_total > MAX_DOWNLOAD_BYTES) {
            m_too_large = m_total;
            return false;
        }
        m_body.reserve(m_total);
        m_meter.emplace(m_file, m_total);
        return true;
    }

    bool piece(std::span<const std::uint8_t> bytes) override {
        if (m_body.size() + bytes.size() > MAX_DOWNLOAD_BYTES) {
            m_too_large = m_body.size() + bytes.size();
            return false;
        }
        m_body.insert(m_body.end(), bytes.begin(), bytes.end());
        if (auto event = m_meter->add(bytes.size())) m_app.emit("model-progress", to_json(*event));
        return true;
    }

    // The body once the transfer has ended, or the reason it is refused.
    Result<ModelBytes> finish() && {
        if (m_refused_status) return fail("http " + std::to_string(m_status));
        if (m_too_large) return fail("download too large: " + std::to_string(*m_too_large) + " bytes");
        if (!m_started) return fail("network: the server sent no response for " + m_file);
        if (m_total > 0 && m_body.size() != m_total) {
            return fail("network: the body ended after " + std::to_string(m_body.size()) + " of " +
                        std::to_string(m_total) + " bytes");
        }
        if (m_body.empty()) return fail("network: the server sent an empty file for " + m_file);
        if (m_content_type.starts_with("text/html") || looks_like_web_page(m_body)) {
            return fail("network: the server sent a web page in place of " + m_file);
        }
        return std::move(m_body);
    }

private:
    AppHandle& m_app;
    std::string m_file;
    ModelBytes m_body;
    std::optional<ProgressMeter> m_meter;
    bool m_started = false;
    long m_status = 0;
    std::string m_content_type;
    std::uint64_t m_total = 0;
    bool m_refused_status = false;
    std::optional<std::uint64_t> m_too_large;
};

Result<ModelBytes> download(AppHandle& app, std::string_view address, std::chrono::seconds stall_limit) {
    HttpGet request;
    request.url = std::string(address);
    request.loopback_only = hub_override().has_value();
    request.time_limit = std::chrono::seconds(TOTAL_TIME_LIMIT_SECONDS);
    request.stall_limit = stall_limit;
    request.max_redirects = MAX_REDIRECTS;
    request.user_agent = "pagora/" PAGORA_VERSION;
    ModelBody body(app, std::string(download_file_name(address)));
    PAGORA_CHECK(http_download(request, body));
    return std::move(body).finish();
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
    const std::string_view text(reinterpret_cast<const char*>(body.data()) + at, body.size() - at);
    return starts_with_ignoring_ascii_case(text, "<!doctype html") || starts_with_ignoring_ascii_case(text, "<html");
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
