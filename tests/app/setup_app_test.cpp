/*
 * Tests remove_legacy_model_folders. It deletes whole folders with exactly the legacy names
 * directly under the data folder's Models. Names that only look alike, differ in case or sit
 * outside Models are left alone. A missing data or Models folder is a no-op, and a folder that
 * cannot be fully removed does not stop the folders after it.
 */
#include "app/setup_app.h"

#include <gtest/gtest.h>

#include <fstream>

namespace pagora {
namespace {

namespace fs = std::filesystem;

// mkdtemp creates a unique folder. The destructor first gives the locked test folder its write
// permission back, since otherwise remove_all could not empty it. Errors are ignored on teardown.
struct TempFolder {
    fs::path path;
    TempFolder() {
        char name[] = "/tmp/pagora-setup-XXXXXX";
        path = mkdtemp(name);
    }
    ~TempFolder() {
        std::error_code ignored;
        fs::permissions(path / "Models" / "VOICEVOX" / "locked", fs::perms::owner_all, ignored);
        fs::remove_all(path, ignored);
    }
};

// Creates any missing parent folders, then writes a one-character file.
void touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
}

TEST(LegacyModelFolders, AreRemovedWithEverythingInside) {
    TempFolder data;
    const fs::path models = data.path / "Models";
    touch(models / "Kokoro-82M" / "model.onnx");
    touch(models / "VOICEVOX" / "a" / "b" / "c.bin");
    touch(models / "PocketTTS" / "x");
    touch(models / "Kokoro-82M-v2" / "keep");
    touch(models / "opus-mt-en-de" / "keep");
    touch(models / "kokoro-82m" / "keep");
    touch(data.path / "Kokoro-82M" / "keep");

    remove_legacy_model_folders(data.path);

    EXPECT_FALSE(fs::exists(models / "Kokoro-82M"));
    EXPECT_FALSE(fs::exists(models / "VOICEVOX"));
    EXPECT_FALSE(fs::exists(models / "PocketTTS"));
    EXPECT_TRUE(fs::exists(models / "Kokoro-82M-v2" / "keep"));
    EXPECT_TRUE(fs::exists(models / "opus-mt-en-de" / "keep"));
    EXPECT_TRUE(fs::exists(models / "kokoro-82m" / "keep"));
    EXPECT_TRUE(fs::exists(data.path / "Kokoro-82M" / "keep"));
}

TEST(LegacyModelFolders, MissingFoldersAndFailuresAreSkipped) {
    TempFolder data;
    remove_legacy_model_folders(data.path);  // no Models at all
    remove_legacy_model_folders(data.path / "does-not-exist");

    const fs::path models = data.path / "Models";
    touch(models / "VOICEVOX" / "locked" / "inside");
    touch(models / "PocketTTS" / "x");
    // With read and execute but no write on locked, the entry inside it cannot be deleted.
    fs::permissions(models / "VOICEVOX" / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    remove_legacy_model_folders(data.path);
    // Root ignores these permissions, so this check only runs for other users.
    if (geteuid() != 0) EXPECT_TRUE(fs::exists(models / "VOICEVOX" / "locked" / "inside"));
    EXPECT_FALSE(fs::exists(models / "PocketTTS"));  // the folder after the failing one still goes
}

}  // namespace
}  // namespace pagora
