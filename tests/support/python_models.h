#pragma once
// Runs a model-writing Python script of the tests (with Debian's python3 and
// python3-onnx) into a folder.

#include <cstdlib>
#include <filesystem>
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

}  // namespace pagora::testing
