/*
 * Checks that the embedded interface has its start page and icon, decompresses the icon and builds
 * the page's security policy into an AppContext. It can also run such a build on a thread of its
 * own with a larger stack. build_on_large_stack passes a BuildJob to that thread by pointer and
 * joins the thread before reading the job, so the job can live on the caller's stack.
 */
#include "app/app_context.h"

#include <pthread.h>

#include <optional>

#include "app/app_identity.h"
#include "app/asset_server.h"

namespace pagora {

namespace {
// The stack size asked of the build thread; NoLargeStack's text names the same 8 MiB.
constexpr std::size_t kContextStackBytes = 8 * 1024 * 1024;

struct BuildJob {
    // Borrowed from the caller of build_on_large_stack, which outlives the joined thread.
    const std::function<Result<AppContext>()>* build;
    std::optional<Result<AppContext>> result;
};
}  // namespace

Result<AppContext> build_app_context(const AssetTable& assets) {
    // find_asset falls back to "/index.html" for any name, so only the path check tells a real
    // entry from a fallback.
    if (find_asset(assets, "index.html") == nullptr || find_asset(assets, "index.html")->path != "/index.html") {
        return fail("the interface has no start page /index.html");
    }
    const EmbeddedAsset* icon = find_asset(assets, "app-icon.png");
    // Without the path check, a missing icon would resolve to "/index.html" and its HTML would be
    // decoded as the icon.
    if (icon == nullptr || icon->path != "/app-icon.png") return fail("the interface has no /app-icon.png");
    PAGORA_TRY(Bytes icon_png, decompress_asset(*icon));
    return AppContext{assets, content_security_policy(assets, kRequestOrigin), std::move(icon_png)};
}

LargeStackBuild build_on_large_stack(const std::function<Result<AppContext>()>& build) {
    BuildJob job{&build, std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStackBytes);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attributes,
        +[](void* data) -> void* {
            auto* job = static_cast<BuildJob*>(data);
            // emplace leaves the optional engaged; the dereference after the join depends on it.
            job->result.emplace((*job->build)());
            return nullptr;
        },
        &job);
    pthread_attr_destroy(&attributes);
    // The build never ran, so job.result is still empty and must not be read.
    if (created != 0) return NoLargeStack{};
    // Waits for the thread, so job.result is fully written before it is moved out.
    pthread_join(thread, nullptr);
    return LargeStackBuild{std::move(*job.result)};
}

}  // namespace pagora
