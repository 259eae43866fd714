// cover_read, cover_write, cover_delete: one JPEG per library id in the data
// folder's Covers folder. The bytes are kept and given back as sent.

#include "files/cover_commands.h"
#include "storage/atomic_write.h"
#include "storage/data_folder.h"
#include "storage/file_io.h"
#include "storage/safe_name.h"

namespace pagora {

namespace {

std::filesystem::path cover_path(const std::filesystem::path& data_folder, const std::string& id) {
    return data_folder / "Covers" / (id + ".jpg");
}

// A missing cover is an error (the page takes any failure as no cover).
Reply cover_read(const Request& request, AppHandle&) {
    PAGORA_TRY(auto args, Arguments::from(request));
    PAGORA_TRY(std::string id, args.string("id"));
    PAGORA_TRY(std::filesystem::path folder, data_dir());
    PAGORA_CHECK(check_safe_name(id));
    PAGORA_TRY(Bytes bytes, read_regular_file(cover_path(folder, id)));
    return Answer(std::move(bytes));
}

// Raw body: the cover's bytes; header x-id.
Reply cover_write(const Request& request, AppHandle&) {
    PAGORA_TRY(std::string id, header_string(request, "x-id"));
    PAGORA_TRY(std::filesystem::path folder, data_dir());
    PAGORA_CHECK(check_safe_name(id));
    PAGORA_TRY(auto bytes, raw_body(request));
    PAGORA_CHECK(write_atomic(cover_path(folder, id), bytes));
    return Answer(AnswerJson(nullptr));
}

// Deletes in order; an invalid id ends the command there (earlier covers
// stay deleted, later ones untouched). Removal errors are ignored.
Reply cover_delete(const Request& request, AppHandle&) {
    PAGORA_TRY(auto args, Arguments::from(request));
    PAGORA_TRY(std::vector<std::string> ids, args.strings("ids"));
    PAGORA_TRY(std::filesystem::path folder, data_dir());
    for (const std::string& id : ids) {
        PAGORA_CHECK(check_safe_name(id));
        (void)remove_file(cover_path(folder, id));
    }
    return Answer(AnswerJson(nullptr));
}

}  // namespace

void register_cover_commands(CommandTable& table) {
    table.add_sync("cover_read", cover_read);
    table.add_sync("cover_write", cover_write);
    table.add_sync("cover_delete", cover_delete);
}

}  // namespace pagora
