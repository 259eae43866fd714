/*
 * Carries out the shell operations the page may ask for by name. `call` parses the JSON arguments,
 * looks the name up in a fixed table and hands the parsed object to that entry. Each entry reads
 * its own arguments with the helpers above, asks the DesktopShell and answers through `respond`.
 * Dialog and opener entries answer later, from the shell's callback; the window entries and the
 * version answer at once. `is_openable_link` also guards the URLs of `opener.open_url`.
 */
#include "app/shell_operations.h"

#include <map>

#include "app/app_identity.h"
#include "common/ascii_case.h"

namespace pagora {

namespace {

using Json = nlohmann::json;

// Empty text and JSON null both count as no arguments and give an empty object. Text that fails to
// parse, or parses to an array, string, number or boolean, is refused.
Result<Json> parse_args(const std::string& operation, std::string_view text) {
    if (text.empty()) return Json::object();
    Json parsed = Json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !(parsed.is_object() || parsed.is_null())) {
        return fail("invalid args for operation " + operation);
    }
    return parsed.is_null() ? Json::object() : parsed;
}

// A missing key, a value that is not a string, and an empty string all give `fallback`.
std::string text_or(const Json& args, const char* key, std::string fallback) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_string()) return fallback;
    std::string value = found->get<std::string>();
    return value.empty() ? fallback : value;
}

// Unlike `text_or`, an empty string is accepted here; only a missing or non-string value fails.
Result<std::string> required_text(const std::string& operation, const Json& args, const char* key) {
    auto found = args.find(key);
    if (found == args.end() || !found->is_string()) {
        return fail("operation " + operation + " needs the text " + key);
    }
    return found->get<std::string>();
}

// Only the exact lowercase words are recognised; any other word, or none, gives `fallback`.
MessageKind kind_of(const Json& args, MessageKind fallback) {
    const std::string kind = text_or(args, "kind", "");
    if (kind == "error") return MessageKind::error;
    if (kind == "warning") return MessageKind::warning;
    if (kind == "info") return MessageKind::info;
    return fallback;
}

// Unset or empty fields fall back to the product name as title and to "OK" and "Cancel" as labels.
MessageBoxOptions message_box(const Json& args, MessageKind fallback_kind) {
    MessageBoxOptions options;
    options.message = text_or(args, "message", "");
    options.title = text_or(args, "title", std::string(kProductName));
    options.kind = kind_of(args, fallback_kind);
    options.ok_label = text_or(args, "okLabel", "OK");
    options.cancel_label = text_or(args, "cancelLabel", "Cancel");
    return options;
}

OpenPanelOptions open_panel(const Json& args) {
    OpenPanelOptions options;
    // A `multiple` that is not a boolean leaves the default of OpenPanelOptions.
    if (auto multiple = args.find("multiple"); multiple != args.end() && multiple->is_boolean()) {
        options.multiple = multiple->get<bool>();
    }
    options.title = text_or(args, "title", "");
    if (auto filters = args.find("filters"); filters != args.end() && filters->is_array()) {
        for (const Json& entry : *filters) {
            if (!entry.is_object()) continue;
            FileFilter filter;
            filter.name = text_or(entry, "name", "Files");
            if (auto extensions = entry.find("extensions"); extensions != entry.end() && extensions->is_array()) {
                for (const Json& extension : *extensions) {
                    if (extension.is_string() && !extension.get<std::string>().empty()) {
                        filter.extensions.push_back(extension.get<std::string>());
                    }
                }
            }
            // A filter left with no non-empty extension is dropped, so an entry that names no
            // extension adds nothing.
            if (!filter.extensions.empty()) options.filters.push_back(std::move(filter));
        }
    }
    return options;
}

Reply done_with_null() { return Answer(AnswerJson(nullptr)); }

// A failed status becomes a failure reply carrying the status's own text.
Reply done_or_failed(Status status) { return status.ok() ? done_with_null() : Reply(fail(std::move(status).error())); }

using Respond = std::function<void(Reply)>;

// One operation: reads its arguments, asks the shell and answers through
// `respond` exactly once. `name` is the operation's own, for its error texts.
using Operation = void (*)(DesktopShell& shell, const std::string& name, const Json& args, Respond respond);

// Every operation the page may call, by its exact name.
const std::map<std::string, Operation, std::less<>>& operation_table() {
    // Built once, on the first call; the functions are capture-less lambdas, so each converts to a
    // plain Operation pointer.
    static const std::map<std::string, Operation, std::less<>> table = {
        {"dialog.open",
         [](DesktopShell& shell, const std::string&, const Json& args, Respond respond) {
             // `respond` is copied into the shell's callback, so the answer is given when the
             // chooser reports its paths.
             shell.choose_files(open_panel(args), [respond](std::vector<std::string> paths) {
                 respond(Answer(AnswerJson(std::move(paths))));
             });
         }},
        {"dialog.message",
         [](DesktopShell& shell, const std::string&, const Json& args, Respond respond) {
             shell.show_message(message_box(args, MessageKind::info), [respond] { respond(done_with_null()); });
         }},
        {"dialog.ask",
         [](DesktopShell& shell, const std::string&, const Json& args, Respond respond) {
             shell.ask(message_box(args, MessageKind::warning),
                       [respond](bool ok) { respond(Answer(AnswerJson(ok))); });
         }},
        {"opener.open_url",
         [](DesktopShell& shell, const std::string& name, const Json& args, Respond respond) {
             auto url = required_text(name, args, "url");
             // `return respond(...)` answers and leaves in one step; the function returns void.
             if (!url.ok()) return respond(fail(std::move(url).error()));
             // The same link check as the window's external links; a URL outside it fails before
             // the shell is asked.
             if (!is_openable_link(*url)) return respond(fail("opening " + *url + " is not allowed"));
             shell.open_uri(*url, [respond](Status status) { respond(done_or_failed(std::move(status))); });
         }},
        {"opener.reveal",
         [](DesktopShell& shell, const std::string& name, const Json& args, Respond respond) {
             auto path = required_text(name, args, "path");
             if (!path.ok()) return respond(fail(std::move(path).error()));
             // Only a leading '/' is checked: "/home/x" passes, "docs/x" and "" are refused.
             if (path->empty() || path->front() != '/') {
                 return respond(fail("cannot reveal " + *path + ": not an absolute path"));
             }
             shell.reveal_file(*path, [respond](Status status) { respond(done_or_failed(std::move(status))); });
         }},
        {"window.set_title",
         [](DesktopShell& shell, const std::string& name, const Json& args, Respond respond) {
             auto title = required_text(name, args, "title");
             if (!title.ok()) return respond(fail(std::move(title).error()));
             shell.set_title(*title);
             respond(done_with_null());
         }},
        {"window.set_theme",
         [](DesktopShell& shell, const std::string&, const Json& args, Respond respond) {
             // A missing, unknown or empty theme calls `set_theme` with nothing rather than
             // failing.
             const std::string theme = text_or(args, "theme", "");
             if (theme == "light") shell.set_theme(WindowTheme::light);
             else if (theme == "dark") shell.set_theme(WindowTheme::dark);
             else shell.set_theme(std::nullopt);
             respond(done_with_null());
         }},
        {"window.toggle_maximize",
         [](DesktopShell& shell, const std::string&, const Json&, Respond respond) {
             shell.toggle_maximize();
             respond(done_with_null());
         }},
        {"window.set_fullscreen",
         [](DesktopShell& shell, const std::string& name, const Json& args, Respond respond) {
             auto fullscreen = args.find("fullscreen");
             // A missing or non-boolean `fullscreen` is a failure, not a default.
             if (fullscreen == args.end() || !fullscreen->is_boolean()) {
                 return respond(fail("operation " + name + " needs the boolean fullscreen"));
             }
             shell.set_fullscreen(fullscreen->get<bool>());
             respond(done_with_null());
         }},
        {"window.set_focus",
         [](DesktopShell& shell, const std::string&, const Json&, Respond respond) {
             shell.set_focus();
             respond(done_with_null());
         }},
        {"app.version",
         [](DesktopShell&, const std::string&, const Json&, Respond respond) {
             // Answers the version constant without asking the shell.
             respond(Answer(AnswerJson(std::string(kVersion))));
         }},
    };
    return table;
}

}  // namespace

bool is_openable_link(std::string_view uri) {
    const auto colon = uri.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string scheme = ascii_lowercase(uri.substr(0, colon));
    if (scheme == "mailto" || scheme == "tel") return colon + 1 < uri.size();
    if (scheme == "http" || scheme == "https") return uri.substr(colon + 1, 2) == "//" && colon + 3 < uri.size();
    return false;
}

void ShellOperations::call(const std::string& operation, std::string_view args_json, std::function<void(Reply)> respond) {
    // Arguments are parsed before the name is looked up, so bad arguments are reported even for an
    // unknown operation.
    auto parsed = parse_args(operation, args_json);
    if (!parsed.ok()) {
        respond(fail(std::move(parsed).error()));
        return;
    }
    const auto& table = operation_table();
    const auto found = table.find(operation);
    if (found == table.end()) {
        respond(fail("operation " + operation + " is not allowed"));
        return;
    }
    // `respond` moves into the operation, which answers through it exactly once.
    found->second(m_shell, operation, *parsed, std::move(respond));
}

}  // namespace pagora
