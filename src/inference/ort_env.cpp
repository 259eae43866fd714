#include "inference/ort_env.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace pagora {

namespace {

// The environment slot: empty until the environment exists, then set once.
std::atomic<OrtEnv*> g_env{nullptr};
std::mutex g_env_creation;

void discard_log_message(void*, OrtLoggingLevel, const char*, const char*, const char*, const char*) {}

const OrtApi* load_api() {
    const OrtApi* api = OrtGetApiBase()->GetApi(ORT_API_VERSION);
    if (api == nullptr) {
        // Only a build linked against another runtime than its headers gets
        // here; nothing of the runtime can be used then.
        std::fprintf(stderr, "ONNX Runtime API version %d is not available\n", ORT_API_VERSION);
        std::abort();
    }
    return api;
}

std::string take_message(OrtStatus* status) {
    std::string message = ort_api().GetErrorMessage(status);
    ort_api().ReleaseStatus(status);
    return message;
}

}  // namespace

const OrtApi& ort_api() {
    static const OrtApi* api = load_api();
    return *api;
}

Status init_ort_env() {
    if (g_env.load(std::memory_order_acquire) != nullptr) return {};
    std::lock_guard lock(g_env_creation);
    if (g_env.load(std::memory_order_acquire) != nullptr) return {};

    const OrtApi& api = ort_api();
    OrtEnv* env = nullptr;
    if (OrtStatus* status = api.CreateEnvWithCustomLogger(discard_log_message, nullptr,
                                                          ORT_LOGGING_LEVEL_VERBOSE, "pagora", &env)) {
        return fail(take_message(status));
    }
    if (OrtStatus* status = api.DisableTelemetryEvents(env)) api.ReleaseStatus(status);
    g_env.store(env, std::memory_order_release);
    return {};
}

OrtEnv* ort_env() { return g_env.load(std::memory_order_acquire); }

}  // namespace pagora
