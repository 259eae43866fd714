#include "app/setup_app.h"

#include <system_error>

#include "app/opened_files.h"
#include "storage/data_folder.h"

namespace pagora {

void remove_legacy_model_folders(const std::filesystem::path& data_folder) {
    for (const char* name : kLegacyModelFolders) {
        std::error_code ignored;
        std::filesystem::remove_all(data_folder / "Models" / name, ignored);
    }
}

void setup_app(Application& app, const std::vector<std::string>& arguments,
               const std::filesystem::path& working_folder) {
    // Without a data folder there is nothing to clean up; start-up goes on.
    if (auto data_folder = data_dir(); data_folder.ok()) remove_legacy_model_folders(*data_folder);
    // The page is not ready yet, so the documents are queued and the window raised.
    deliver_opened_files(app, filter_opened_args(arguments, working_folder));
}

}  // namespace pagora
