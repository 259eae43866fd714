#pragma once
// A file's whole contents seen as read-only memory, read from the file as
// the pages are touched instead of copied in up front.
//
// The pages belong to the file, not to the program: the system may take them
// back at any time and reads them again from the file when they are next
// touched, so bytes that are read once (weights a model packs into a form of
// its own at load) need not stay in memory for as long as the mapping lives.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <utility>

#include "common/result.h"

namespace pagora {

// Move-only owner of one read-only view of a whole file; the view is removed
// when its owner goes. The file itself may be renamed, replaced or removed
// while it is mapped (the view keeps the contents it was made over); it must
// not be rewritten in place.
class FileMapping {
public:
    FileMapping() = default;
    ~FileMapping() { reset(); }
    FileMapping(FileMapping&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}
    FileMapping& operator=(FileMapping&& other) noexcept {
        if (this != &other) {
            reset();
            m_data = std::exchange(other.m_data, nullptr);
            m_size = std::exchange(other.m_size, 0);
        }
        return *this;
    }
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    // Maps the whole regular file for reading. An empty file gives an empty
    // view. Fails with the system's text ("No such file or directory"), or
    // "not a regular file" for a folder, FIFO or device.
    static Result<FileMapping> open(const std::filesystem::path& path);

    std::span<const std::uint8_t> bytes() const { return {m_data, m_size}; }

    // Gives the view's pages that are in memory back to the system. The bytes
    // stay readable: a later read takes them from the file again.
    void release_pages() const;

private:
    FileMapping(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    void reset();

    const std::uint8_t* m_data = nullptr;
    std::size_t m_size = 0;
};

}  // namespace pagora
