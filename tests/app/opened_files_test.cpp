/*
 * Tests how files the system asks the app to open reach the page. filter_opened_args turns raw
 * arguments into canonical paths of existing books, and deliver_opened_files hands them on. Files
 * delivered before the page's first take_opened_files are queued and returned by that take; after
 * it, each delivery goes out as one open-files event. on_page_gone and on_page_ended change who
 * receives the next files, and on_second_instance runs a later launch's arguments through the same
 * filter against that launch's own folder.
 */
#include "app/opened_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/managed_states.h"
#include "support/command_runner.h"
#include "support/temp_folders.h"

namespace pagora {
namespace {

using testing::write_text;
using json = nlohmann::json;

// Each test gets a fresh temporary folder, removed on teardown. The folder is made canonical so
// that the expected strings built by at() compare equal to the canonical paths the filter returns.
struct FilterOpenedArgs : ::testing::Test {
    std::filesystem::path folder = std::filesystem::canonical(testing::make_temporary_folder("opened"));
    ~FilterOpenedArgs() override { std::filesystem::remove_all(folder); }
    std::string at(const std::string& name) const { return (folder / name).string(); }
};

TEST_F(FilterOpenedArgs, KeepsExistingBooksInOrderAsCanonicalPaths) {
    // The names cover book extensions in mixed case, an unsupported extension, a nested relative
    // path, a name with blanks and a pipe, and a file called just "pdf" with no extension at all.
    for (const char* name : {"A.PDF", "b.cbz", "n.txt", "sub/c.Epub", "a | b.pdf", "target.pdf", "pdf"}) {
        write_text(folder / name, "x");
    }
    // This is a folder named like a book; the cases expect it to be dropped.
    std::filesystem::create_directories(folder / "x.pdf");
    // The link to a book is answered with its target's canonical path.
    std::filesystem::create_symlink(folder / "target.pdf", folder / "link.pdf");
    // This link's target is n.txt, which is refused on its own, yet the link is accepted and
    // answered with n.txt. The extension is therefore judged on the name as given.
    std::filesystem::create_symlink(folder / "n.txt", folder / "text-link.pdf");

    struct Case {
        std::string argument;
        std::vector<std::string> accepted;
    };
    // An empty accepted list means the argument is dropped. Relative arguments are joined to the
    // base and normalized, so "./sub/../A.PDF" becomes the absolute A.PDF.
    const Case cases[] = {
        {at("A.PDF"), {at("A.PDF")}},
        {at("b.cbz"), {at("b.cbz")}},
        {at("n.txt"), {}},
        {at("x.pdf"), {}},
        {at("missing.epub"), {}},
        {"sub/c.Epub", {at("sub/c.Epub")}},
        {"./sub/../A.PDF", {at("A.PDF")}},
        {at("link.pdf"), {at("target.pdf")}},
        {at("text-link.pdf"), {at("n.txt")}},
        {at("a | b.pdf"), {at("a | b.pdf")}},
        {at("pdf"), {}},
        {at("A.PDF") + "\xFF", {}},
        {"", {}},
        {"--automation", {}},
    };
    // Each argument is filtered alone, and the argument is printed when a case fails.
    for (const Case& c : cases) EXPECT_EQ(filter_opened_args({c.argument}, folder), c.accepted) << c.argument;

    // In a mixed list the refused n.txt is removed and the rest keep their order: b.cbz, then the
    // relative "A.PDF" resolved, then "a | b.pdf".
    EXPECT_EQ(filter_opened_args({at("b.cbz"), at("n.txt"), "A.PDF", at("a | b.pdf")}, folder),
              (std::vector<std::string>{at("b.cbz"), at("A.PDF"), at("a | b.pdf")}));
}

TEST_F(FilterOpenedArgs, ResolvesRelativePathsOnlyAgainstAnAbsoluteBase) {
    write_text(folder / "book.pdf", "x");
    EXPECT_EQ(filter_opened_args({"book.pdf"}, folder), std::vector<std::string>{at("book.pdf")});
    // With an empty base, a relative name is refused rather than resolved some other way.
    EXPECT_TRUE(filter_opened_args({"book.pdf"}, "").empty());
    EXPECT_TRUE(filter_opened_args({"book.pdf"}, "relative/base").empty());
    // An absolute argument needs no base, so an empty one is fine.
    EXPECT_EQ(filter_opened_args({at("book.pdf")}, ""), std::vector<std::string>{at("book.pdf")});
}

TEST_F(FilterOpenedArgs, KeepsTheJoinedPathWhenTheCanonicalFormIsNotUtf8) {
    // The folder name holds a byte that is not valid UTF-8, so any path through it cannot become
    // text.
    const std::string odd_folder = at("odd\xFF");
    std::filesystem::create_directories(odd_folder);
    write_text(std::filesystem::path(odd_folder) / "book.pdf", "x");
    std::filesystem::create_symlink(std::filesystem::path(odd_folder) / "book.pdf", folder / "nice.pdf");
    // The link's own path is kept, since its target cannot be sent as text.
    EXPECT_EQ(filter_opened_args({at("nice.pdf")}, folder), std::vector<std::string>{at("nice.pdf")});
    // A path that is not text at all is dropped.
    EXPECT_TRUE(filter_opened_args({"book.pdf"}, odd_folder).empty());
}

// The managed states are registered on the runner's app before any command runs. events() collects
// every raised event's payload and expects each event to be named open-files.
struct OpenedFilesDelivery : ::testing::Test {
    testing::CommandRunner runner;
    OpenedFilesDelivery() { register_managed_states(runner.app().states()); }

    std::vector<json> events() {
        std::vector<json> payloads;
        for (const auto& [name, payload] : runner.app().events()) {
            EXPECT_EQ(name, "open-files");
            payloads.push_back(payload);
        }
        return payloads;
    }
};

// The two deliveries raise the window twice but send no events. The first take answers all three
// files in arrival order and empties the queue, so the second take gets [].
TEST_F(OpenedFilesDelivery, FilesBeforeTheFirstTakeAreAnsweredByIt) {
    deliver_opened_files(runner.app(), {"/b/one.pdf", "/b/two.epub"});
    deliver_opened_files(runner.app(), {"/b/three.cbz"});
    EXPECT_EQ(runner.app().raised(), 2);
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(runner.run("take_opened_files"), R"(["/b/one.pdf","/b/two.epub","/b/three.cbz"])");
    EXPECT_EQ(runner.run("take_opened_files"), "[]");
    EXPECT_TRUE(events().empty());
}

// Once the page has taken once, a delivery becomes exactly one event carrying its list. Nothing is
// queued, and the window is still raised.
TEST_F(OpenedFilesDelivery, FilesAfterTheFirstTakeArriveAsEventsOnce) {
    EXPECT_EQ(runner.run("take_opened_files"), "[]");
    deliver_opened_files(runner.app(), {"/b/a | b.pdf"});
    EXPECT_EQ(events(), std::vector<json>{json::array({"/b/a | b.pdf"})});
    EXPECT_EQ(runner.run("take_opened_files"), "[]");
    EXPECT_EQ(runner.app().raised(), 1);
}

// An empty list neither raises the window, queues anything nor sends an event, whether before or
// after the first take.
TEST_F(OpenedFilesDelivery, AnEmptyListChangesNothing) {
    deliver_opened_files(runner.app(), {});
    EXPECT_EQ(runner.app().raised(), 0);
    EXPECT_EQ(runner.run("take_opened_files"), "[]");
    deliver_opened_files(runner.app(), {});
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(runner.app().raised(), 0);
}

// After on_page_gone, files are queued again until the reloaded page takes them. After that take,
// deliveries go back to being events.
TEST_F(OpenedFilesDelivery, AReloadedPageGetsWhatArrivedWhileItWasAway) {
    EXPECT_EQ(runner.run("take_opened_files"), "[]");
    on_page_gone(runner.app());
    deliver_opened_files(runner.app(), {"/b/while-reloading.pdf"});
    EXPECT_TRUE(events().empty());
    EXPECT_EQ(runner.run("take_opened_files"), R"(["/b/while-reloading.pdf"])");
    deliver_opened_files(runner.app(), {"/b/after.pdf"});
    EXPECT_EQ(events(), std::vector<json>{json::array({"/b/after.pdf"})});
}

TEST_F(OpenedFilesDelivery, APageWhoseProcessEndedOpensNothingMeantForTheOneThatWent) {
    // Files the page that went had not taken yet are not opened by the page
    // loaded in its place; those delivered after the end are.
    deliver_opened_files(runner.app(), {"/b/while-starting.epub"});
    on_page_gone(runner.app());
    on_page_ended(runner.app());
    deliver_opened_files(runner.app(), {"/b/after-the-end.pdf"});
    EXPECT_EQ(runner.run("take_opened_files"), R"(["/b/after-the-end.pdf"])");
    // Once taken, the page that went had them; the next one does not get them again.
    on_page_gone(runner.app());
    on_page_ended(runner.app());
    EXPECT_EQ(runner.run("take_opened_files"), "[]");
    EXPECT_TRUE(events().empty());
}

// In this example, the first argument is dropped as the program path, "Book.pdf" is resolved
// against the launch folder, and notes.txt is refused, which leaves one path.
TEST_F(OpenedFilesDelivery, ASecondLaunchDropsItsProgramPathAndResolvesAgainstItsFolder) {
    const std::filesystem::path folder = std::filesystem::canonical(testing::make_temporary_folder("launch"));
    write_text(folder / "Book.pdf", "x");
    on_second_instance(runner.app(), {(folder / "Book.pdf").string(), "Book.pdf", "notes.txt"}, folder.string());
    EXPECT_EQ(runner.run("take_opened_files"), json::array({(folder / "Book.pdf").string()}).dump());
    // Without files the window is not raised.
    on_second_instance(runner.app(), {"/usr/bin/pagora"}, folder.string());
    on_second_instance(runner.app(), {}, folder.string());
    EXPECT_EQ(runner.app().raised(), 1);
    EXPECT_TRUE(events().empty());
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace pagora
