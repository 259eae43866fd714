# One GoogleTest program for the tests of one folder, tests/<layer>/*_test.cpp,
# linked with the core library; the Linux and the Windows builds share it.
function(pagora_test_program layer)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/${layer}/*_test.cpp)
  add_executable(${layer}_tests ${sources})
  target_include_directories(${layer}_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(${layer}_tests PRIVATE pagora_lib GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${layer}_tests PRIVATE
    PAGORA_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    PAGORA_BINARY_DIR="${CMAKE_BINARY_DIR}"
    PAGORA_DIST_DIR="${DIST_DIR}")
endfunction()
