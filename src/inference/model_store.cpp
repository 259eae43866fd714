#include "inference/model_store.h"

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>

#include "common/ascii_case.h"
#include "common/sha256.h"
#include "inference/download_texts.h"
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

// Bytes of a body's beginning kept to tell a web page from a model file.
constexpr std::size_t kKeptBeginning = 1024;

// Writes one download's body into its file as it arrives while it reports
// progress and sums its digest, and stops the transfer at a refused status, a
// body beyond the size limit or a write that fails. Nothing but the body's
// beginning is held in memory.
class ModelBody : public HttpReceiver {
public:
    // A body longer than `published_size`, when given, is stopped as soon as
    // that shows: it cannot be the published file.
    ModelBody(AppHandle& app, std::string file, std::uint64_t max_bytes, std::optional<std::uint64_t> published_size)
        : m_app(app), m_file(std::move(file)), m_max_bytes(max_bytes), m_published_size(published_size) {}

    // Performs the transfer into `sink`; success only for a whole body that
    // may be kept (the digest is checked apart, with digest()).
    Status receive(const HttpGet& request, FileSink& sink) {
        m_sink = &sink;
        const Status transferred = http_download(request, *this);
        m_sink = nullptr;
        PAGORA_CHECK(transferred);
        return check();
    }

    bool head(const HttpHead& head) override {
        m_started = true;
        m_status = head.status;
        m_content_type = head.content_type;
        if (m_status < 200 || m_status > 299) {
            m_refused_status = true;
            return false;
        }
        m_total = head.length;
        if (m_published_size && m_total > *m_published_size) {
            m_longer_than_published = true;
            return false;
        }
        if (m_total > m_max_bytes) {
            m_too_large = m_total;
            return false;
        }
        m_meter.emplace(m_file, m_total);
        return true;
    }

    bool piece(std::span<const std::uint8_t> bytes) override {
        if (m_published_size && m_received + bytes.size() > *m_published_size) {
            m_longer_than_published = true;
            return false;
        }
        if (m_received + bytes.size() > m_max_bytes) {
            m_too_large = m_received + bytes.size();
            return false;
        }
        if (Status written = m_sink->append(bytes); !written) {
            m_write_failure = std::move(written).error();
            return false;
        }
        m_received += bytes.size();
        m_digest.update(bytes);
        if (m_beginning.size() < kKeptBeginning) {
            const std::size_t kept = std::min(kKeptBeginning - m_beginning.size(), bytes.size());
            m_beginning.insert(m_beginning.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept));
        }
        if (auto event = m_meter->add(bytes.size())) m_app.emit("model-progress", to_json(*event));
        return true;
    }

    std::uint64_t received() const { return m_received; }
    // The SHA-256 of the whole body, in hexadecimal; once, after receive().
    std::string digest() { return m_digest.finish_hex(); }

private:
    // Whether the transfer that has ended brought a body that may be kept.
    Status check() const {
        if (m_write_failure) return fail(*m_write_failure);
        if (m_refused_status) return fail(refused_status_text(m_status, m_file));
        if (m_longer_than_published) {
            std::fprintf(stderr, "Pagora: %s is not the published file: expected %llu bytes, received more\n",
                         m_file.c_str(), static_cast<unsigned long long>(*m_published_size));
            return fail(altered_file_text(m_file));
        }
        if (m_too_large) return fail("download too large: " + std::to_string(*m_too_large) + " bytes");
        if (!m_started) return fail("network: the server sent no response for " + m_file);
        if (m_total > 0 && m_received != m_total) {
            return fail("network: the body ended after " + std::to_string(m_received) + " of " +
                        std::to_string(m_total) + " bytes");
        }
        if (m_received == 0) return fail("network: the server sent an empty file for " + m_file);
        if (m_content_type.starts_with("text/html") || looks_like_web_page(m_beginning)) {
            return fail("network: the server sent a web page in place of " + m_file);
        }
        return {};
    }

    AppHandle& m_app;
    std::string m_file;
    std::uint64_t m_max_bytes;
    std::optional<std::uint64_t> m_published_size;
    bool m_longer_than_published = false;
    FileSink* m_sink = nullptr;
    std::uint64_t m_received = 0;
    Sha256 m_digest;
    ModelBytes m_beginning;
    std::optional<ProgressMeter> m_meter;
    bool m_started = false;
    long m_status = 0;
    std::string m_content_type;
    std::uint64_t m_total = 0;
    bool m_refused_status = false;
    std::optional<std::uint64_t> m_too_large;
    std::optional<std::string> m_write_failure;
};

HttpGet model_request(std::string_view address, std::chrono::seconds stall_limit) {
    HttpGet request;
    request.url = std::string(address);
    request.loopback_only = hub_override().has_value();
    request.time_limit = std::chrono::seconds(TOTAL_TIME_LIMIT_SECONDS);
    request.stall_limit = stall_limit;
    request.max_redirects = MAX_REDIRECTS;
    request.user_agent = "pagora/" PAGORA_VERSION;
    return request;
}

// Downloads into the local path through a temporary file beside it, which
// replaces the local path only once the body is whole and, when a published
// file is expected, equal to it.
Status download_to(AppHandle& app, std::string_view address, const std::filesystem::path& local_path,
                   const DownloadOptions& options) {
    const std::string file(download_file_name(address));
    std::optional<std::uint64_t> published_size;
    if (options.expected) published_size = options.expected->size;
    ModelBody body(app, file, options.max_bytes, published_size);
    const HttpGet request = model_request(address, options.stall_limit);
    return write_atomic(local_path, [&](FileSink& sink) -> Status {
        PAGORA_CHECK(body.receive(request, sink));
        if (!options.expected) return {};
        const ExpectedFile& expected = *options.expected;
        const std::string digest = body.digest();
        if (body.received() == expected.size && digest == expected.sha256) return {};
        std::fprintf(stderr, "Pagora: %s\n",
                     altered_file_detail(file, expected.size, expected.sha256, body.received(), digest).c_str());
        return fail(altered_file_text(file));
    });
}

// The folders a download made for its file, removed again (when empty) if it
// fails, so that a failed download leaves nothing behind.
class MadeFolders {
public:
    // Creates `folder` and the folders above it that are missing.
    static Result<MadeFolders> make(const std::filesystem::path& folder) {
        MadeFolders made;
        std::error_code failed;
        for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, failed);
             at = at.parent_path()) {
            made.m_missing.push_back(at);
            if (at == at.parent_path()) break;
        }
        PAGORA_CHECK(make_directories(folder));
        return made;
    }
    // Removes what make() created, deepest first; a folder that is not empty
    // (another download's file arrived meanwhile) stays.
    void remove() const {
        std::error_code ignored;
        for (const auto& folder : m_missing) std::filesystem::remove(folder, ignored);
    }

private:
    std::vector<std::filesystem::path> m_missing;
};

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

    PAGORA_TRY(const MadeFolders folders, MadeFolders::make(local_path.parent_path()));
    if (Status downloaded = download_to(app, address, local_path, options); !downloaded) {
        folders.remove();
        return fail(std::move(downloaded).error());
    }
    // The callers build sessions from the bytes: read once the file is whole.
    return read_regular_file(local_path);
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
