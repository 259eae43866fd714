#include "app/setup_app.h"

#include <system_error>

namespace pagora {

void remove_legacy_model_folders(const std::filesystem::path& data_folder) {
    for (const char* name : kLegacyModelFolders) {
        std::error_code ignored;
        std::filesystem::remove_all(data_folder / "Models" / name, ignored);
    }
}

void setup_app(Application& app, const std::vector<std::string>& arguments) {
    (void)app;
    (void)arguments;
}

}  // namespace pagora
