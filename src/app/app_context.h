#pragma once
// The compiled-in configuration of a run, checked and prepared before the
// toolkit starts: the interface's asset table, the page's security policy and
// the window's icon.

#include <functional>
#include <string>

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

// Runs `build` on a thread of its own with an 8 MiB stack and waits for it.
// Fails with "unable to create thread with 8MiB stack" when no such thread
// can be started.
Result<AppContext> build_on_large_stack(const std::function<Result<AppContext>()>& build);

}  // namespace pagora
