/*
 * Checks where page_extension_folder looks, using a folder test injected in place of the disk. A
 * web-extensions folder beside the program wins; otherwise it looks under lib/pagora in the
 * program folder's parent; with neither, the result is nullopt.
 */
#include "app/page_extension_folder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pagora {
namespace {

namespace fs = std::filesystem;

TEST(PageExtensionFolder, IsFoundBesideTheProgramOrUnderTheInstalledLibraryFolder) {
    struct Case {
        const char* name;
        std::set<std::string> folders;
        std::optional<fs::path> expected;
    };
    const Case cases[] = {
        {"build folder", {"/work/build/web-extensions"}, fs::path("/work/build/web-extensions")},
        {"installed", {"/opt/pagora/lib/pagora/web-extensions"}, fs::path("/opt/pagora/lib/pagora/web-extensions")},
        {"both: the one beside the program first",
         {"/opt/pagora/bin/web-extensions", "/opt/pagora/lib/pagora/web-extensions"},
         fs::path("/opt/pagora/bin/web-extensions")},
        {"neither", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        // The build case runs its program from /work/build; the others run from /opt/pagora/bin,
        // so for them the installed folder is ../lib/pagora/web-extensions.
        const fs::path program_folder = std::string(c.name) == "build folder" ? "/work/build" : "/opt/pagora/bin";
        // The predicate answers only from the case's set, so nothing on disk is consulted.
        const auto is_folder = [&](const fs::path& path) { return c.folders.contains(path.string()); };
        EXPECT_EQ(page_extension_folder(program_folder, is_folder), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace pagora
