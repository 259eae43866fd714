// write_book: a created PDF book saved as a new file in Documents/Pagora.

#include "files/book_commands.h"
#include "files/book_name.h"
#include "common/identity.h"
#include "common/path_text.h"
#include "common/utf8.h"
#include "platform/known_folders.h"
#include "storage/file_io.h"
#include "storage/new_file.h"

namespace pagora {

namespace {

// Raw body: the PDF bytes; header x-name: the wanted name, percent-encoded.
// Answers the saved file's full path. Never replaces anything: the first free
// name of "<name>.pdf", "<name> 2.pdf", "<name> 3.pdf", ... is taken.
Reply write_book(const Request& request, AppHandle&) {
    PAGORA_TRY(auto bytes, raw_body(request));
    PAGORA_TRY(std::string header, header_string(request, "x-name"));
    const std::string name = book_name_from_header(header);
    const auto documents = documents_folder();
    if (!documents) return fail("unknown path");
    const std::filesystem::path folder = *documents / product_name;
    // Books are the user's documents, made with the user's usual mode.
    PAGORA_CHECK(make_directories(folder, Access::usual));
    PAGORA_TRY(std::filesystem::path saved,
               save_as_new_file(
                   folder,
                   [&](unsigned long attempt, std::size_t limit) {
                       return numbered_book_file_name(name, attempt, limit);
                   },
                   bytes));
    return Answer(AnswerJson(utf8_lossy(path_to_utf8(saved))));
}

}  // namespace

void register_book_commands(CommandTable& table) { table.add_sync("write_book", write_book); }

}  // namespace pagora
