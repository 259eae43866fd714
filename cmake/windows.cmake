# The core for 64-bit Windows, cross-built with mingw-w64 (cmake/mingw-w64.cmake)
# against the libraries scripts/windows-deps.sh builds: the storage, command,
# inference and feature layers, the portable parts of src/platform and the
# Windows platform pieces in src/platform/windows, each with its test program.
# The window (src/app, GTK, WebKit) is not part of it.

find_package(Threads REQUIRED)
find_package(GTest REQUIRED CONFIG)
find_package(re2 REQUIRED CONFIG)
find_library(BROTLIDEC_LIBRARY NAMES brotlidec-static REQUIRED)
find_library(BROTLIENC_LIBRARY NAMES brotlienc-static REQUIRED)
find_library(BROTLICOMMON_LIBRARY NAMES brotlicommon-static REQUIRED)
find_path(BROTLI_INCLUDE_DIR brotli/decode.h REQUIRED)
find_path(NLOHMANN_JSON_INCLUDE_DIR nlohmann/json.hpp REQUIRED)
find_program(GENDEF gendef REQUIRED)

# ONNX Runtime: the npm package's Windows DLL, with an import library made
# from its exports at build time. It goes beside the programs, where Windows
# (and wine) look first.
set(ORT_DLL_SOURCE ${ORT_PACKAGE}/Plugins/Windows/x64/onnxruntime.dll)
if(NOT EXISTS ${ORT_DLL_SOURCE})
  message(FATAL_ERROR "ONNX Runtime for Windows not found at ${ORT_DLL_SOURCE}; run npm ci first")
endif()
set(ORT_LIB_DIR ${CMAKE_BINARY_DIR}/lib)
file(MAKE_DIRECTORY ${ORT_LIB_DIR})
configure_file(${ORT_DLL_SOURCE} ${CMAKE_BINARY_DIR}/onnxruntime.dll COPYONLY)
add_custom_command(
  OUTPUT ${ORT_LIB_DIR}/libonnxruntime.dll.a
  COMMAND ${GENDEF} - ${CMAKE_BINARY_DIR}/onnxruntime.dll > ${ORT_LIB_DIR}/onnxruntime.def
  COMMAND ${CMAKE_DLLTOOL} -d ${ORT_LIB_DIR}/onnxruntime.def -D onnxruntime.dll -l ${ORT_LIB_DIR}/libonnxruntime.dll.a
  DEPENDS ${CMAKE_BINARY_DIR}/onnxruntime.dll
  COMMENT "Making the ONNX Runtime import library"
  VERBATIM)
add_custom_target(onnxruntime_import DEPENDS ${ORT_LIB_DIR}/libonnxruntime.dll.a)
add_library(onnxruntime SHARED IMPORTED GLOBAL)
set_target_properties(onnxruntime PROPERTIES
  IMPORTED_IMPLIB ${ORT_LIB_DIR}/libonnxruntime.dll.a
  IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/onnxruntime.dll
  INTERFACE_INCLUDE_DIRECTORIES ${ORT_INCLUDE_DIR})
add_dependencies(onnxruntime onnxruntime_import)

# The core's sources: every layer below src/app, less what only Linux has.
set(PAGORA_CORE_FOLDERS common storage commands files inference translate manga tts)
set(PAGORA_SOURCES)
foreach(folder ${PAGORA_CORE_FOLDERS})
  file(GLOB_RECURSE folder_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/${folder}/*.cpp)
  list(APPEND PAGORA_SOURCES ${folder_sources})
endforeach()
# Of src/platform, the portable pieces and the Windows side; the Linux side
# (src/platform/linux: GTK, WebKit, GLib, the D-Bus portal, sockets, libcurl)
# stays out.
file(GLOB platform_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/platform/*.cpp
     ${CMAKE_SOURCE_DIR}/src/platform/windows/*.cpp)
list(APPEND PAGORA_SOURCES ${platform_sources})
list(FILTER PAGORA_SOURCES EXCLUDE REGEX "_posix\\.cpp$")

# Of src/app, the parts without a window: the command table and the managed
# states every command runs with, and the opened files they hold.
foreach(name command_registry managed_states opened_files)
  list(APPEND PAGORA_SOURCES ${CMAKE_SOURCE_DIR}/src/app/${name}.cpp)
endforeach()

# The test programs run under wine.
# The tokenizer's Unicode tables come from the system's icu.dll
# (platform/unicode_library.h), which wine lacks: tests that need them skip.
set(WINDOWS_TEST_FOLDERS common storage commands files inference translate manga tts)
# Programs whose tests move or read the user's folders (support/temp_folders.h,
# the known-folder tests) in the shell's record, which is one per user: run
# side by side they would move each other's, so they take turns.
set(WINDOWS_USER_FOLDER_TESTS storage files inference translate manga tts platform_windows)

add_library(pagora_lib STATIC ${PAGORA_SOURCES})
target_include_directories(pagora_lib PUBLIC ${CMAKE_SOURCE_DIR}/src ${BROTLI_INCLUDE_DIR} ${NLOHMANN_JSON_INCLUDE_DIR})
target_compile_options(pagora_lib PRIVATE -Wall -Wextra)
# UNICODE makes every Windows call the UTF-16 (W) one; paths cross as UTF-16
# and text as UTF-8 (common/path_text.h).
target_compile_definitions(pagora_lib PUBLIC PAGORA_VERSION="${PROJECT_VERSION}" UNICODE _UNICODE
                           WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00)
target_link_libraries(pagora_lib PUBLIC
  ${BROTLIENC_LIBRARY} ${BROTLIDEC_LIBRARY} ${BROTLICOMMON_LIBRARY} re2::re2 Threads::Threads onnxruntime
  winhttp ole32 shell32 bcrypt advapi32 user32)

if(PAGORA_BUILD_TESTS)
  enable_testing()
  file(GLOB platform_windows_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/platform_windows/*_test.cpp)
  if(platform_windows_tests)
    list(APPEND WINDOWS_TEST_FOLDERS platform_windows)
  endif()
  foreach(layer ${WINDOWS_TEST_FOLDERS})
    pagora_test_program(${layer})
    if(layer STREQUAL "platform_windows")
      # The portable platform pieces' own tests hold on both systems.
      target_sources(platform_windows_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/platform/secure_random_test.cpp
                     ${CMAKE_SOURCE_DIR}/tests/platform/hand_off_message_test.cpp
                     ${CMAKE_SOURCE_DIR}/tests/platform/unicode_library_test.cpp)
    endif()
    # The tests' loopback HTTP server (support/local_http_server.h) is on Winsock.
    target_link_libraries(${layer}_tests PRIVATE ws2_32)
    # One run of each program under wine (the emulator the toolchain file
    # names) runs all its tests: a wine process per test would cost more than
    # the tests. The report lands beside the program for the counts.
    add_test(NAME ${layer}_tests COMMAND ${layer}_tests --gtest_output=xml:test-reports/${layer}.xml
             WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${layer}_tests PROPERTIES TIMEOUT 600)
    if(layer IN_LIST WINDOWS_USER_FOLDER_TESTS)
      set_tests_properties(${layer}_tests PROPERTIES RESOURCE_LOCK windows-user-folders)
    endif()
  endforeach()
endif()
