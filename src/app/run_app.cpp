#include "app/run_app.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "app/app_context.h"
#include "app/app_identity.h"
#include "app/application.h"
#include "app/command_registry.h"
#include "app/managed_states.h"
#include "app/opened_files.h"
#include "app/page_extension_folder.h"
#include "app/page_script.h"
#include "app/request_gate.h"
#include "app/request_key.h"
#include "app/setup_app.h"
#include "app/shell_operations.h"
#include "app/web_profile.h"
#include "commands/dispatcher.h"
#include "platform/known_folders.h"
#include "platform/main_loop.h"
#include "platform/linux/main_window.h"
#include "platform/process_exit.h"
#include "platform/single_instance.h"

namespace pagora {

namespace {

constexpr int kContextFailureExitCode = 101;
// How long a launch waits for an instance that is closing to end, before it
// starts on its own. Longer than the window waits for its page's last save.
constexpr auto kClosingInstanceWait = std::chrono::milliseconds(5000);

void log_line(const std::string& text) { std::fprintf(stderr, "%s\n", text.c_str()); }

bool wants_automation(const std::vector<std::string>& arguments) {
    for (const std::string& argument : arguments) {
        if (argument == "--automation") return true;
    }
    return false;
}

std::string working_folder() {
    std::error_code failed;
    const auto folder = std::filesystem::current_path(failed);
    return failed ? std::string() : folder.string();
}

}  // namespace

int run_app(int argc, char** argv) {
    const std::vector<std::string> command_line(argv, argv + argc);
    const std::vector<std::string> arguments(command_line.begin() + (argc > 0 ? 1 : 0), command_line.end());
    const std::string cwd = working_folder();

    // 1. The per-launch key.
    auto drawn = new_request_key();
    if (!drawn.ok()) {
        log_line("Pagora: " + drawn.error());
        return kContextFailureExitCode;
    }
    const std::string key = std::move(drawn).value();

    // 2. The single-instance hand-off; its check runs while the shell is built
    // (step 6). Hand-offs arrive on the main loop once it runs.
    std::unique_ptr<SingleInstance> single_instance;
    Application* receiver = nullptr;
    auto on_hand_off = [&receiver](std::string folder, std::vector<std::string> handed) {
        if (receiver != nullptr) on_second_instance(*receiver, handed, folder);
    };
    // 3. The managed states. Dialogs and the opener come with the window (its
    // desktop shell, behind ShellOperations), and the setup hook runs once the
    // window exists, below.
    Application app;
    register_managed_states(app.states());
    receiver = &app;

    // 4. The command dispatcher, answering on the main loop.
    CommandTable commands;
    register_all_commands(commands);
    Dispatcher dispatcher(commands, app, [](std::function<void()> job) { post_to_main_loop(std::move(job)); });

    // 5. The application context, built on a thread with an 8 MiB stack.
    auto outcome = build_on_large_stack([] { return build_app_context(embedded_asset_table()); });
    if (std::holds_alternative<NoLargeStack>(outcome)) {
        log_line(NoLargeStack::text);
        return kContextFailureExitCode;
    }
    auto& built = std::get<Result<AppContext>>(outcome);
    if (!built.ok()) {
        log_line("error while building the application context: " + built.error());
        return kContextFailureExitCode;
    }
    const AppContext context = std::move(built).value();

    // 6. The shell itself: a later launch hands over and ends here, before any window.
    single_instance = SingleInstance::acquire(kIdentifier, on_hand_off);
    if (!single_instance) {
        const ForwardOutcome forwarded = forward_to_first_instance(kIdentifier, cwd, command_line);
        if (forwarded == ForwardOutcome::taken || forwarded == ForwardOutcome::unanswered) return 0;
        // The running instance no longer listens, or stopped listening before
        // it took these files: it is closing. Once it has ended, this launch
        // is the first instance and opens them itself.
        single_instance = SingleInstance::acquire_when_free(kIdentifier, on_hand_off, kClosingInstanceWait);
    }
    if (!open_display()) {
        log_line("error while building Pagora: cannot open the display");
        return kContextFailureExitCode;
    }

    const WebProfile profile = web_profile();
    keep_web_profile_private(profile);
    MainWindowOptions options;
    options.title = std::string(kProductName);
    options.width = kWindowWidth;
    options.height = kWindowHeight;
    options.min_width = kWindowMinWidth;
    options.min_height = kWindowMinHeight;
    options.icon_png = context.icon_png;
    options.data_directory = profile.data.string();
    options.cache_directory = profile.cache.string();
    options.app_scheme = std::string(kAppScheme);
    options.request_scheme = std::string(kRequestScheme);
    options.app_origin = std::string(kAppOrigin);
    options.start_uri = std::string(kStartPage);
    options.startup_script = startup_script(key);
    if (const auto folder = program_folder()) {
        const auto is_folder = [](const std::filesystem::path& path) {
            std::error_code failed;
            return std::filesystem::is_directory(path, failed);
        };
        if (const auto part = page_extension_folder(*folder, is_folder)) options.page_extension_directory = part->string();
    }
    options.automation = wants_automation(arguments);
    options.application_name = std::string(kProductName);
    options.version_major = 1;

    std::unique_ptr<DesktopShell> desktop;
    std::unique_ptr<ShellOperations> operations;
    RequestGate gate(key, context, dispatcher);

    MainWindowHandlers handlers;
    handlers.asset = [&gate](const SchemeRequest& request) { return gate.answer_asset(request); };
    handlers.request = [&gate](SchemeRequest request, std::function<void(SchemeAnswer)> finish) {
        gate.answer_request(std::move(request), std::move(finish));
    };
    handlers.drop = [&app](const DropEvent& event) {
        app.emit("file-drop", {{"type", drop_type_name(event.type)},
                               {"paths", event.paths},
                               {"position", {{"x", event.x}, {"y", event.y}}}});
    };
    handlers.external_link = [&desktop](const std::string& uri) {
        if (!is_openable_link(uri) || !desktop) return;
        desktop->open_uri(uri, [](Status status) {
            if (!status.ok()) log_line("Pagora: " + status.error());
        });
    };
    handlers.page_gone = [&app] { on_page_gone(app); };
    handlers.page_ended = [&app] {
        log_line("Pagora: the web view's process ended");
        on_page_ended(app);
    };
    // From the first moment of closing, later launches wait for this process
    // to end rather than hand their files to a window that is going.
    handlers.closing = [&single_instance] {
        if (single_instance) single_instance->stop_listening();
    };
    handlers.closed = [] { quit_main_loop(); };

    MainWindow window(std::move(options), std::move(handlers));
    desktop = window.make_desktop_shell();
    operations = std::make_unique<ShellOperations>(*desktop);
    gate.attach(&window, operations.get());
    app.attach_window(&window);

    // 7. The event loop; the window appears when it is ready.
    window.show();
    setup_app(app, arguments, cwd);
    run_main_loop();
    // The window is gone, after its page's last save. Work still running
    // (a download, a translation, a synthesis) ends with the process rather
    // than keep it alive without a window; the lock goes first, so that a
    // launch arriving now becomes the first instance.
    app.attach_window(nullptr);
    single_instance.reset();
    exit_now(0);
}

}  // namespace pagora
