// read_file, files_exist and debug_log: the documents the user names and the
// diagnostics line.

#include <cstdio>

#include "files/file_commands.h"
#include "common/path_text.h"
#include "storage/file_io.h"

namespace pagora {

namespace {

// The whole file as raw bytes. Any path the page names may be read (that is
// this command's job); only regular files are, so a FIFO or a device never
// blocks the window. The file is only opened here: its bytes travel to the
// page on their own way, off the main thread, while other commands answer.
Reply read_file(const Request& request, AppHandle&) {
    PAGORA_TRY(auto args, Arguments::from(request));
    PAGORA_TRY(std::string path, args.string("path"));
    PAGORA_TRY(OpenFile file, open_regular_file(path_from_utf8(path)));
    return Answer(std::move(file));
}

// One boolean per path: true for an existing regular file. Never fails
// beyond argument decoding.
Reply files_exist(const Request& request, AppHandle&) {
    PAGORA_TRY(auto args, Arguments::from(request));
    PAGORA_TRY(std::vector<std::string> paths, args.strings("paths"));
    AnswerJson answer = AnswerJson::array();
    for (const std::string& path : paths) answer.push_back(pagora::is_regular_file(path_from_utf8(path)));
    return Answer(std::move(answer));
}

Reply debug_log(const Request& request, AppHandle&) {
    PAGORA_TRY(auto args, Arguments::from(request));
    PAGORA_TRY(std::string message, args.string("message"));
    std::string line = "[webview] " + message + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    return Answer(AnswerJson(nullptr));
}

}  // namespace

void register_file_commands(CommandTable& table) {
    table.add_sync("read_file", read_file);
    table.add_sync("files_exist", files_exist);
    table.add_sync("debug_log", debug_log);
}

}  // namespace pagora
