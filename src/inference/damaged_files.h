#pragma once
// Healing a model set whose files fail to load: the files that failed are
// deleted, so that the next fetch downloads them again and the installed
// checks stop counting them. A file is never checked again once it is on
// disk, so without this a damaged file would fail every load until the user
// removed it by hand.

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace pagora {

// Collects the failures of one load of a set of model files. Each step of the
// load passes its result through `check` with the indices of the files it
// read; `settle` deletes every file that failed and answers the first failure.
// Steps keep running after a failure, so one load finds every damaged file.
class DamagedFiles {
public:
    // `paths`: where the set's files lie, by index. Empty (bytes that came
    // from elsewhere) deletes nothing.
    explicit DamagedFiles(std::span<const std::filesystem::path> paths) : m_paths(paths) {}

    template <typename T>
    Result<T> check(std::initializer_list<std::size_t> files, Result<T> result) {
        if (!result.ok()) note(files, result.error());
        return result;
    }
    void check(std::initializer_list<std::size_t> files, const Status& status) {
        if (!status.ok()) note(files, status.error());
    }

    // Deletes the files that failed (files already gone and failures to
    // delete are ignored); the first failure's text, or success.
    Status settle();

private:
    void note(std::initializer_list<std::size_t> files, const std::string& error);

    std::span<const std::filesystem::path> m_paths;
    std::vector<std::size_t> m_failed;
    std::optional<std::string> m_first_error;
};

}  // namespace pagora
