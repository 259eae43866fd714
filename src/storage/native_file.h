#pragma once
// The system's handle of an open file: a descriptor on Linux, a HANDLE on
// Windows. Each has one owner that closes it once.

#ifdef _WIN32
#include <utility>
#else
#include "platform/linux/file_descriptor.h"
#endif

namespace pagora {

#ifdef _WIN32

// Holds one HANDLE (kept as void* so that <windows.h> stays out of the
// headers) and closes it. Move-only.
class NativeFile {
public:
    NativeFile() = default;
    explicit NativeFile(void* handle) : m_handle(handle) {}
    ~NativeFile() { reset(); }
    NativeFile(NativeFile&& other) noexcept : m_handle(other.release()) {}
    NativeFile& operator=(NativeFile&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    NativeFile(const NativeFile&) = delete;
    NativeFile& operator=(const NativeFile&) = delete;

    void* get() const { return m_handle; }
    bool valid() const { return m_handle != invalid(); }
    void* release() { return std::exchange(m_handle, invalid()); }
    void reset(void* handle = invalid());

private:
    // INVALID_HANDLE_VALUE.
    static void* invalid() { return reinterpret_cast<void*>(static_cast<long long>(-1)); }
    void* m_handle = invalid();
};

#else

using NativeFile = FileDescriptor;

#endif

}  // namespace pagora
