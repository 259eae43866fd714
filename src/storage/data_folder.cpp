#include "storage/data_folder.h"

#include "common/identity.h"
#include "platform/known_folders.h"
#include "storage/file_io.h"

namespace pagora {

Result<std::filesystem::path> data_dir() {
    const auto roaming = roaming_app_data_folder();
    if (!roaming) return fail("unknown path");
    std::filesystem::path folder = *roaming / application_identifier;
    PAGORA_CHECK(make_directories(folder / "Covers", Access::user_only));
    // A folder that an earlier version made readable to all is closed too.
    restrict_to_user(folder);
    return folder;
}

}  // namespace pagora
