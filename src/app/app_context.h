#pragma once
// The compiled-in configuration of a run, checked and prepared before the
// toolkit starts: the interface's asset table, the page's security policy and
// the window's icon.

#include <functional>
#include <string>
#include <variant>

#include "app/embedded_assets.h"
#include "commands/request.h"
#include "common/result.h"

namespace pagora {

struct AppContext {
    AssetTable assets;
    std::string content_security_policy;
    Bytes icon_png;
};

// Fails when the table has no start page or its icon cannot be read.
Result<AppContext> build_app_context(const AssetTable& assets);

// No thread with an 8 MiB stack could be started, so the build never ran.
struct NoLargeStack {
    static constexpr const char* text = "unable to create thread with 8MiB stack";
};

// What building on the large stack came to: the build's own result, or no
// thread to run it on.
using LargeStackBuild = std::variant<Result<AppContext>, NoLargeStack>;

// Runs `build` on a thread of its own with an 8 MiB stack and waits for it.
LargeStackBuild build_on_large_stack(const std::function<Result<AppContext>()>& build);

}  // namespace pagora
