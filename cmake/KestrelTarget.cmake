# Shared compile settings for every target of the tree.
function(kestrel_settings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KESTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KESTREL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# One test program per library, made of every *_test.cpp beside it.
function(kestrel_test_program name library dir)
  if(NOT KESTREL_TESTS)
    return()
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  kestrel_settings(${name})
  target_link_libraries(${name} PRIVATE ${library} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE KESTREL_TEST_DATA="${dir}/data")
  kestrel_test_headers(${name})
  # A failing test is read from its message and the sanitizer's stack, which line tables serve as well as
  # full debug information at less than two thirds of the compile time; KESTREL_TEST_FULL_DEBUG=ON keeps
  # the variables for a debugger.
  if(NOT KESTREL_TEST_FULL_DEBUG)
    target_compile_options(${name} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
endfunction()

# Every test file parses GoogleTest and much the same standard headers; under the sanitizers that parse costs
# more than many of the tests themselves, so each test program compiles them once into a precompiled header.
# KESTREL_PCH=OFF builds without it, which is how a test file that forgets an include of its own shows up.
function(kestrel_test_headers target)
  if(NOT KESTREL_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE
    <gtest/gtest.h>
    <algorithm>
    <array>
    <cstdint>
    <filesystem>
    <functional>
    <limits>
    <map>
    <memory>
    <optional>
    <string>
    <string_view>
    <vector>
    <variant>
    <fmt/format.h>)
endfunction()
