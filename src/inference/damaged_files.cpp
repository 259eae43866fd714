/*
 * Records failed file indices along with the first error text, then on settling removes those
 * files and returns that text.
 */
#include "inference/damaged_files.h"

namespace pagora {

void DamagedFiles::note(std::initializer_list<std::size_t> files, const std::string& error) {
    if (!m_first_error) m_first_error = error;
    m_failed.insert(m_failed.end(), files.begin(), files.end());
}

Status DamagedFiles::settle() {
    if (!m_first_error) return {};
    for (std::size_t index : m_failed) {
        // Indices out of range and empty paths are skipped.
        if (index >= m_paths.size() || m_paths[index].empty()) continue;
        std::error_code ignored;
        std::filesystem::remove(m_paths[index], ignored);
    }
    return fail(*m_first_error);
}

}  // namespace pagora
