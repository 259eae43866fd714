/*
 * Names the temporary files of atomic writes and joins the two steps of a write. save_as_new_file
 * writes the content into a new file in the target's folder and asks temporary_name_for for a name
 * on each attempt. replace_with then moves that file over the target.
 */
#include "storage/atomic_write.h"

#include <atomic>

#include "common/path_text.h"
#include "storage/replace_file.h"

namespace pagora {

std::string temporary_name_for(const std::string& target_name, unsigned long attempt, std::size_t name_limit) {
    // The process and a count of this process's writes tell writes apart;
    // the attempt moves on past a name that something already holds.
    static std::atomic<unsigned long> writes{0};
    // The shared counter rises on every call, so even two calls for the same target and attempt
    // differ: in process 40, the third call with attempt 0 yields ".40-3-0.tmp".
    const std::string unique = "." + std::to_string(process_number()) + "-" + std::to_string(++writes) + "-" +
                               std::to_string(attempt) + ".tmp";
    // Only the target's name is shortened; the unique suffix always stays whole. With a limit of
    // 255 and an 11-byte suffix, the first 244 bytes of the name are kept.
    const std::size_t room = name_limit > unique.size() ? name_limit - unique.size() : 0;
    return target_name.substr(0, room) + unique;
}

Status write_atomic(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                    UnnamedFile unnamed_file) {
    return write_atomic(target, [bytes](FileSink& file) { return file.append(bytes); }, unnamed_file);
}

Status write_atomic(const std::filesystem::path& target, const FileContent& content, UnnamedFile unnamed_file) {
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    const std::string name = path_to_utf8(target.filename());
    PAGORA_TRY(std::filesystem::path temporary,
               save_as_new_file(
                   folder,
                   [&name](unsigned long attempt, std::size_t limit) { return temporary_name_for(name, attempt, limit); },
                   content, unnamed_file, Access::user_only));
    // The temporary file is already complete here; replace_with renames it over the target in one
    // step.
    return replace_with(temporary, target);
}

}  // namespace pagora
