# Cross build for 64-bit Windows with Debian's mingw-w64 (the POSIX thread
# flavour, which std::thread, std::jthread and std::mutex need).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLE}-windres)
set(CMAKE_AR ${MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${MINGW_TRIPLE}-dlltool CACHE FILEPATH "")

# The dependencies built by scripts/windows-deps.sh, then the compiler's own.
set(PAGORA_WINDOWS_DEPS "$ENV{PAGORA_WINDOWS_DEPS}" CACHE PATH "Windows dependencies built by scripts/windows-deps.sh")
if(NOT PAGORA_WINDOWS_DEPS)
  set(PAGORA_WINDOWS_DEPS "$ENV{HOME}/.cache/pagora-windows-deps")
endif()
set(CMAKE_FIND_ROOT_PATH ${PAGORA_WINDOWS_DEPS}/prefix /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The programs carry the compiler's runtime (libgcc, libstdc++, winpthread),
# so a test program runs under wine or on Windows without the compiler's DLLs
# beside it. System libraries and onnxruntime stay DLLs: their import
# libraries are archives too.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Test programs run under wine when the build asks for an emulator.
find_program(PAGORA_WINE NAMES wine wine64)
if(PAGORA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${PAGORA_WINE})
endif()
