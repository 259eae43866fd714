#pragma once
// Runs a model-writing Python script of the tests (with Debian's python3 and
// python3-onnx) into a folder.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace pagora::testing {

// The interpreter: PAGORA_TEST_PYTHON when set, else /usr/bin/python3.
inline std::string test_python() {
    const char* python = std::getenv("PAGORA_TEST_PYTHON");
    return python != nullptr && *python != '\0' ? python : "/usr/bin/python3";
}

// Runs <source dir>/<script> <folder> <extra>; true when it exits with 0.
inline bool run_model_script(const std::string& script, const std::filesystem::path& folder,
                             const std::string& extra = "") {
    const std::string command = "'" + test_python() + "' '" + std::string(PAGORA_SOURCE_DIR) + "/" + script + "' '" +
                                folder.string() + "' " + extra;
    return std::system(command.c_str()) == 0;
}

// The folder <build dir>/test-models/<label> written by the script (run as
// above with `extra`), made once and shared by every test program of the
// build tree; made again when the script changes. Empty when the script
// fails. Safe across processes (a lock file guards the making).
inline std::filesystem::path generated_models(const std::string& script, const std::string& label,
                                              const std::string& extra = "") {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(PAGORA_BINARY_DIR) / "test-models";
    fs::create_directories(root);
    const fs::path folder = root / label;
    std::ifstream source(std::string(PAGORA_SOURCE_DIR) + "/" + script, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(source), std::istreambuf_iterator<char>()};
    const std::string stamp = std::to_string(std::hash<std::string>{}(text + "\n" + extra));

    const int lock = ::open((root / (label + ".lock")).c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0644);
    if (lock < 0) return {};
    ::flock(lock, LOCK_EX);
    std::string existing;
    std::ifstream(folder / ".stamp") >> existing;
    fs::path result = folder;
    if (existing != stamp) {
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        fs::create_directories(folder);
        if (run_model_script(script, folder, extra)) {
            std::ofstream(folder / ".stamp") << stamp;
        } else {
            result.clear();
        }
    }
    ::flock(lock, LOCK_UN);
    ::close(lock);
    return result;
}

}  // namespace pagora::testing
