// store_read, store_write, store_delete, store_copy: small UTF-8 documents
// directly in the data folder, one file per safe name.

#include "files/store_commands.h"
#include "common/utf8.h"
#include "storage/atomic_write.h"
#include "storage/data_folder.h"
#include "storage/file_io.h"
#include "storage/safe_name.h"

namespace pagora {

namespace {

// The document's path, after the data folder and the name have been checked.
Result<std::filesystem::path> document_path(const Arguments& args) {
    PAGORA_TRY(std::string name, args.string("name"));
    PAGORA_TRY(std::filesystem::path folder, data_dir());
    PAGORA_CHECK(check_safe_name(name));
    return folder / name;
}

// The text, or null when the document does not exist.
Reply store_read(const Request& request, AppHandle&) {
    PAGORA_TRY(auto args, Arguments::from(request));
    PAGORA_TRY(std::filesystem::path path, document_path(args));
    PAGORA_TRY(std::optional<Bytes> bytes, read_regular_file_if_exists(path));
    if (!bytes) return Answer(AnswerJson(nullptr));
    std::string text(bytes->begin(), bytes->end());
    if (!is_valid_utf8(text)) return fail("stream did not contain valid UTF-8");
    return Answer(AnswerJson(std::move(text)));
}

Reply store_write(const Request& request, AppHandle&) {
    PAGORA_TRY(auto args, Arguments::from(request));
    PAGORA_TRY(std::string name, args.string("name"));
    PAGORA_TRY(std::string contents, args.string("contents"));
    PAGORA_TRY(std::filesystem::path folder, data_dir());
    PAGORA_CHECK(check_safe_name(name));
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(contents.data());
    PAGORA_CHECK(write_atomic(folder / name, std::span(bytes, contents.size())));
    return Answer(AnswerJson(nullptr));
}

// Null also when the document does not exist.
Reply store_delete(const Request& request, AppHandle&) {
    PAGORA_TRY(auto args, Arguments::from(request));
    PAGORA_TRY(std::filesystem::path path, document_path(args));
    PAGORA_CHECK(remove_file(path));
    return Answer(AnswerJson(nullptr));
}

// The document's bytes, as they are (text or not), written to the document
// `copy`: how a document that cannot be read as text is kept aside before
// anything replaces it. A missing document fails with the system's text.
Reply store_copy(const Request& request, AppHandle&) {
    PAGORA_TRY(auto args, Arguments::from(request));
    PAGORA_TRY(std::filesystem::path path, document_path(args));
    PAGORA_TRY(std::string copy, args.string("copy"));
    PAGORA_CHECK(check_safe_name(copy));
    PAGORA_TRY(Bytes bytes, read_regular_file(path));
    PAGORA_CHECK(write_atomic(path.parent_path() / copy, bytes));
    return Answer(AnswerJson(nullptr));
}

}  // namespace

void register_store_commands(CommandTable& table) {
    table.add_sync("store_read", store_read);
    table.add_sync("store_write", store_write);
    table.add_sync("store_delete", store_delete);
    table.add_sync("store_copy", store_copy);
}

}  // namespace pagora
