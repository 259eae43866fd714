#pragma once
// Saving bytes as a new file that never replaces anything.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

#include "common/result.h"
#include "storage/file_io.h"

namespace pagora {

// Gives the file name to try for attempt 1, 2, 3, ... within a name limit in bytes.
using CandidateName = std::function<std::string(unsigned long attempt, std::size_t name_limit)>;

// Writes the bytes, flushed to the disk, into a file without a name in the
// folder, then links it under the first candidate name that nothing (file,
// folder or link) holds at that moment; a name taken between any check and the
// link moves on to the next one. Until the link, no file under a candidate
// name exists, so a failed or interrupted write never leaves a partial file
// under a final name. Answers the path made. Failures carry the system's text.
// File systems without unnamed files get a hidden temporary file instead
// (`unnamed_file` = prefer_named takes that way everywhere). On Windows,
// which has no unnamed files, the hidden temporary file is always the way,
// and it is renamed (never replacing) rather than linked. The new file gets
// the `access` asked for.
enum class UnnamedFile { use_when_possible, prefer_named };
Result<std::filesystem::path> save_as_new_file(const std::filesystem::path& folder, const CandidateName& candidate,
                                               std::span<const std::uint8_t> bytes,
                                               UnnamedFile unnamed_file = UnnamedFile::use_when_possible,
                                               Access access = Access::usual);

// Where the content of a file being written goes, piece by piece.
class FileSink {
public:
    virtual ~FileSink() = default;
    // Writes the bytes after those written so far. Fails with the system's text.
    virtual Status append(std::span<const std::uint8_t> bytes) = 0;
};

// Writes a file's content into the sink while the file is being made, for
// content that arrives over time (a download) and is never held whole. A
// failure it answers is the failure of the write: nothing is kept.
using FileContent = std::function<Status(FileSink& file)>;

// As above, with the content written by `content` rather than given at once.
Result<std::filesystem::path> save_as_new_file(const std::filesystem::path& folder, const CandidateName& candidate,
                                               const FileContent& content,
                                               UnnamedFile unnamed_file = UnnamedFile::use_when_possible,
                                               Access access = Access::usual);

// The name of the hidden temporary file a new file is written into first:
// ".saving-" and 8 random hexadecimal digits. Fails with the random source's
// text.
Result<std::string> hidden_file_name();

}  // namespace pagora
