/*
 * Tests ShellOperations, which maps an operation name plus JSON args from the page onto a
 * DesktopShell and answers through a callback. The fake shell records each call as text and
 * answers dialogs at once with values the test set, so each call() finishes before it returns.
 * Names outside the allowed list, links with other schemes, missing or mistyped args and relative
 * reveal paths are answered with errors, while dialogs get default titles, kinds and labels filled
 * in.
 */
#include "app/shell_operations.h"

#include <gtest/gtest.h>

namespace pagora {
namespace {

// Records what the page asked for; dialogs answer with what the test set.
class FakeShell : public DesktopShell {
public:
    // Records each shell call as text, in order.
    std::vector<std::string> calls;
    OpenPanelOptions last_panel;
    MessageBoxOptions last_box;
    // The paths choose_files hands back.
    std::vector<std::string> chosen;
    // The answer ask gives.
    bool answer_ok = true;
    // The status open_uri hands back. Left at its default, it lets allowed links answer null.
    Status launch_result;

    void choose_files(const OpenPanelOptions& options, std::function<void(std::vector<std::string>)> done) override {
        calls.push_back("choose_files");
        last_panel = options;
        done(chosen);
    }
    void show_message(const MessageBoxOptions& options, std::function<void()> done) override {
        calls.push_back("show_message");
        last_box = options;
        done();
    }
    void ask(const MessageBoxOptions& options, std::function<void(bool)> done) override {
        calls.push_back("ask");
        last_box = options;
        done(answer_ok);
    }
    void open_uri(const std::string& uri, std::function<void(Status)> done) override {
        calls.push_back("open_uri " + uri);
        done(launch_result);
    }
    void reveal_file(const std::string& path, std::function<void(Status)> done) override {
        calls.push_back("reveal_file " + path);
        // Revealing always succeeds here.
        done({});
    }
    void set_title(const std::string& title) override { calls.push_back("set_title " + title); }
    void set_theme(std::optional<WindowTheme> theme) override {
        // No theme is recorded as "system".
        calls.push_back(!theme ? "set_theme system" : *theme == WindowTheme::dark ? "set_theme dark" : "set_theme light");
    }
    void toggle_maximize() override { calls.push_back("toggle_maximize"); }
    void set_fullscreen(bool on) override { calls.push_back(on ? "set_fullscreen on" : "set_fullscreen off"); }
    void set_focus() override { calls.push_back("set_focus"); }
};

struct Operations : ::testing::Test {
    FakeShell shell;
    ShellOperations operations{shell};

    // The answer as text: the JSON, or "error: <text>".
    std::string call(const std::string& operation, const std::string& args = "") {
        // The placeholder stays only if the callback never runs, and answers counts the calls, so
        // a missing or repeated callback fails the expectation below.
        std::string answer = "(no answer)";
        int answers = 0;
        operations.call(operation, args, [&](Reply reply) {
            ++answers;
            // A successful reply is expected to carry JSON.
            answer = reply.ok() ? std::get<AnswerJson>(*reply).dump() : "error: " + reply.error();
        });
        EXPECT_EQ(answers, 1) << operation;
        return answer;
    }
};

TEST_F(Operations, RefusesEverythingOutsideTheList) {
    // Names must match exactly, so a change in case or a trailing blank is refused. None of these
    // refusals reaches the shell.
    for (const char* operation : {"window.close", "app.exit", "fs.read_file", "shell.execute", "", "dialog.save2",
                                  "Window.set_title", "window.set_title "}) {
        EXPECT_EQ(call(operation, "{}"), std::string("error: operation ") + operation + " is not allowed");
    }
    EXPECT_TRUE(shell.calls.empty());
}

TEST_F(Operations, OpensOnlyWebMailAndPhoneLinks) {
    // The scheme is matched without regard to case, and only http, https, mailto and tel are
    // allowed. A bare scheme with nothing after it, a plain path or empty text is refused.
    const std::pair<const char*, bool> cases[] = {
        {"https://example.org/a", true}, {"http://example.org", true},  {"HTTPS://EXAMPLE.ORG", true},
        {"mailto:me@example.org", true}, {"tel:+331234", true},         {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},  {"pagora://localhost/", false}, {"ftp://example.org", false},
        {"smb://server/share", false},   {"/etc/passwd", false},        {"https:", false},
        {"mailto:", false},              {"", false},                   {"data:text/html,x", false},
    };
    for (const auto& [url, allowed] : cases) {
        EXPECT_EQ(is_openable_link(url), allowed) << url;
        shell.calls.clear();
        // Each allowed link makes exactly one open_uri call, and a refused link makes none.
        const std::string answer = call("opener.open_url", nlohmann::json{{"url", url}}.dump());
        if (allowed) {
            EXPECT_EQ(answer, "null") << url;
            EXPECT_EQ(shell.calls, std::vector<std::string>{std::string("open_uri ") + url});
        } else {
            EXPECT_EQ(answer, std::string("error: opening ") + url + " is not allowed");
            EXPECT_TRUE(shell.calls.empty()) << url;
        }
    }
    // A failed launch's error is passed back unchanged.
    shell.launch_result = fail("cannot open https://example.org: no handler");
    EXPECT_EQ(call("opener.open_url", R"({"url":"https://example.org"})"), "error: cannot open https://example.org: no handler");
    // A missing url is reported as an args error.
    EXPECT_EQ(call("opener.open_url", "{}"), "error: operation opener.open_url needs the text url");
}

// With only a message, ask fills in the app's title, the warning kind and OK/Cancel labels. The
// shell's false answer comes back as JSON false.
TEST_F(Operations, FillsMessageBoxDefaults) {
    shell.answer_ok = false;
    EXPECT_EQ(call("dialog.ask", R"({"message":"Delete it?"})"), "false");
    EXPECT_EQ(shell.last_box.title, "Pagora");
    EXPECT_EQ(shell.last_box.kind, MessageKind::warning);
    EXPECT_EQ(shell.last_box.ok_label, "OK");
    EXPECT_EQ(shell.last_box.cancel_label, "Cancel");

    shell.answer_ok = true;
    EXPECT_EQ(call("dialog.ask", R"({"message":"m","title":"T","kind":"warning","okLabel":"Remove","cancelLabel":"Keep"})"),
              "true");
    EXPECT_EQ(shell.last_box.ok_label, "Remove");
    EXPECT_EQ(shell.last_box.cancel_label, "Keep");
    EXPECT_EQ(shell.last_box.title, "T");

    // Here the kind is taken from the args, while the title still defaults.
    EXPECT_EQ(call("dialog.message", R"({"message":"It failed.","kind":"error"})"), "null");
    EXPECT_EQ(shell.last_box.message, "It failed.");
    EXPECT_EQ(shell.last_box.title, "Pagora");
    EXPECT_EQ(shell.last_box.kind, MessageKind::error);
}

TEST_F(Operations, PassesOpenPanelOptions) {
    shell.chosen = {"/home/u/a.pdf", "/home/u/b.EPUB"};
    // The empty extension string is dropped, and a filter left with no extensions is removed
    // entirely. Extension case is kept.
    const std::string answer = call(
        "dialog.open",
        R"({"multiple":true,"title":"Open a book","filters":[{"name":"Books","extensions":["pdf","EPUB",""]},{"name":"None","extensions":[]}]})");
    EXPECT_EQ(answer, R"(["/home/u/a.pdf","/home/u/b.EPUB"])");
    EXPECT_TRUE(shell.last_panel.multiple);
    EXPECT_EQ(shell.last_panel.title, "Open a book");
    ASSERT_EQ(shell.last_panel.filters.size(), 1u);
    EXPECT_EQ(shell.last_panel.filters[0].name, "Books");
    EXPECT_EQ(shell.last_panel.filters[0].extensions, (std::vector<std::string>{"pdf", "EPUB"}));

    shell.chosen = {};
    // With no args, multiple defaults to false, and an empty choice answers [].
    EXPECT_EQ(call("dialog.open"), "[]");
    EXPECT_FALSE(shell.last_panel.multiple);
}

TEST_F(Operations, DrivesTheWindow) {
    EXPECT_EQ(call("window.set_title", R"({"title":"Book — Pagora"})"), "null");
    EXPECT_EQ(call("window.set_theme", R"({"theme":"dark"})"), "null");
    EXPECT_EQ(call("window.set_theme", R"({"theme":"light"})"), "null");
    EXPECT_EQ(call("window.set_theme", R"({"theme":null})"), "null");
    EXPECT_EQ(call("window.toggle_maximize"), "null");
    EXPECT_EQ(call("window.set_fullscreen", R"({"fullscreen":true})"), "null");
    EXPECT_EQ(call("window.set_focus"), "null");
    EXPECT_EQ(call("app.version"), "\"1.0.0\"");
    EXPECT_EQ(shell.calls, (std::vector<std::string>{"set_title Book — Pagora", "set_theme dark", "set_theme light",
                                                     "set_theme system", "toggle_maximize", "set_fullscreen on",
                                                     "set_focus"}));
    // A missing field and args that are not JSON get different error texts.
    EXPECT_EQ(call("window.set_fullscreen", "{}"), "error: operation window.set_fullscreen needs the boolean fullscreen");
    EXPECT_EQ(call("window.set_title", "not json"), "error: invalid args for operation window.set_title");
}

TEST_F(Operations, RevealsAbsolutePathsOnly) {
    EXPECT_EQ(call("opener.reveal", R"({"path":"/home/u/Documents/a.pdf"})"), "null");
    EXPECT_EQ(shell.calls, std::vector<std::string>{"reveal_file /home/u/Documents/a.pdf"});
    // A relative path is refused, naming the path.
    EXPECT_EQ(call("opener.reveal", R"({"path":"a.pdf"})"), "error: cannot reveal a.pdf: not an absolute path");
    EXPECT_EQ(call("opener.reveal", "{}"), "error: operation opener.reveal needs the text path");
}

}  // namespace
}  // namespace pagora
