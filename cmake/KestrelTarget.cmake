# Shared compile settings for every target of the tree. FULL_DEBUG ON|OFF overrides KESTREL_FULL_DEBUG for the
# target.
function(kestrel_settings target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "FULL_DEBUG" "")
  if(NOT DEFINED arg_FULL_DEBUG)
    set(arg_FULL_DEBUG ${KESTREL_FULL_DEBUG})
  endif()
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(KESTREL_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(KESTREL_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-omit-frame-pointer
                                             -fno-sanitize-recover=undefined)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
  # A fault is read from its message and the sanitizer's stack, whose frames (inlined ones too) line tables
  # name by file and line as well as full debug information does, at far less compile and link time; the
  # full form keeps the variables and types for a debugger.
  if(NOT arg_FULL_DEBUG)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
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
  kestrel_settings(${name} FULL_DEBUG ${KESTREL_TEST_FULL_DEBUG})
  target_link_libraries(${name} PRIVATE ${library} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_definitions(${name} PRIVATE KESTREL_TEST_DATA="${dir}/data")
  kestrel_test_headers(${name})
  kestrel_test_batches(${name})
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator each start of a program costs far more than most of its tests: instead of one CTest
    # entry per test, found by running the program at build time, each program runs in a few shards.
    set(shards 4)
    math(EXPR last "${shards} - 1")
    foreach(shard RANGE ${last})
      add_test(NAME ${name}.shard${shard} COMMAND ${name} --gtest_brief=1)
      set_tests_properties(${name}.shard${shard} PROPERTIES
                           ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
    endforeach()
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1")
  endif()
endfunction()

# Most of a test file's compile time goes to code every test file emits again: GoogleTest's printers, the
# standard containers and the special members of the big records. Compiled a batch at a time, a test
# program emits that code once per batch instead of once per file (KESTREL_TEST_BATCHES, which the test
# command turns on). Each test file keeps its own names in `namespace { namespace KESTREL_UNITY_ID {`, a
# namespace of its own within its batch and a plain anonymous one without batches, so two files may
# both have a `Field` or a `make_pack`. The support sources, whose names serve the other files, compile
# alone.
function(kestrel_test_batches target)
  if(NOT KESTREL_TEST_BATCHES)
    target_compile_definitions(${target} PRIVATE KESTREL_UNITY_ID=)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8
                                             UNITY_BUILD_UNIQUE_ID KESTREL_UNITY_ID)
  # Support sources are shared between test programs, so every program learns of all of them.
  file(GLOB support CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/kestrel-*/tests/support/*.cpp)
  set_source_files_properties(${support} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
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

# The libraries' sources parse much the same standard headers and fmt as the test files do, and under the
# sanitizers that parse is most of a small source's compile time: each library compiles the headers most of its
# sources include once. Only system and third-party headers go in, so an edit of one of ours rebuilds no more
# than before. A source with compile options of its own is named in SKIP and parses the headers itself: they were
# precompiled with the target's options alone, which clang holds against it. KESTREL_PCH=OFF builds without
# them, which is how a source that forgets an include of its own shows up.
function(kestrel_library_headers target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "HEADERS;SKIP")
  if(NOT KESTREL_PCH)
    return()
  endif()
  target_precompile_headers(${target} PRIVATE
    <algorithm>
    <array>
    <bit>
    <cstdint>
    <expected>
    <functional>
    <limits>
    <map>
    <memory>
    <optional>
    <set>
    <span>
    <stdexcept>
    <string>
    <string_view>
    <system_error>
    <tuple>
    <unordered_map>
    <utility>
    <variant>
    <vector>
    <fmt/format.h>
    ${arg_HEADERS})
  if(arg_SKIP)
    set_source_files_properties(${arg_SKIP} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endif()
endfunction()
