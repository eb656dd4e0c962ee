# Whole-build sanitizers. Every target, test and benchmark is instrumented alike, because a
# sanitizer runtime must see all of the program's own code to judge it; Qt and libmpv stay
# uninstrumented system libraries.
#
#   -DBRONTEL_SANITIZE=address   AddressSanitizer with LeakSanitizer and UBSan; any undefined
#                                behaviour aborts, so a test that triggers it fails
#   -DBRONTEL_SANITIZE=thread    ThreadSanitizer
#
# The runtime options and the suppressions for third-party code in
# tests/sanitizer-suppressions are handed to every test through CTest (see below).
#
#   -DBRONTEL_FUZZ=ON            libFuzzer targets in fuzz/, in a build tree of their own
#                                configured with clang; the libraries get coverage, ASan and UBSan

set(BRONTEL_SANITIZE "" CACHE STRING "Sanitizers for the whole build: empty, address or thread")
set_property(CACHE BRONTEL_SANITIZE PROPERTY STRINGS "" address thread)

option(BRONTEL_FUZZ "Build the libFuzzer targets (clang only)" OFF)

set(_brontel_suppressions ${PROJECT_SOURCE_DIR}/tests/sanitizer-suppressions)

if(BRONTEL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "BRONTEL_FUZZ needs clang: configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  if(NOT BRONTEL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "BRONTEL_FUZZ brings its own sanitizers; leave BRONTEL_SANITIZE empty")
  endif()
  # Everything gets libFuzzer's coverage hooks; only the targets link its main.
  set(BRONTEL_FUZZ_SANITIZE_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(-fsanitize=fuzzer-no-link ${BRONTEL_FUZZ_SANITIZE_FLAGS})
  add_link_options(${BRONTEL_FUZZ_SANITIZE_FLAGS})
  return()
endif()

if(BRONTEL_SANITIZE STREQUAL "")
  return()
elseif(BRONTEL_SANITIZE STREQUAL "address")
  set(_brontel_sanitize_flags
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  set(_brontel_runtimes ASAN LSAN UBSAN)
  set(_brontel_ASAN_options detect_leaks=1 check_initialization_order=1)
  set(_brontel_LSAN_options print_suppressions=0)
  set(_brontel_UBSAN_options print_stacktrace=1 halt_on_error=1)
elseif(BRONTEL_SANITIZE STREQUAL "thread")
  set(_brontel_sanitize_flags -fsanitize=thread -fno-omit-frame-pointer)
  set(_brontel_runtimes TSAN)
  # libmpv's audio output may fork a helper (the sound server's autospawn) from a process
  # with threads; ThreadSanitizer would end the child, and with it the output's probing.
  set(_brontel_TSAN_options halt_on_error=1 second_deadlock_stack=1 die_after_fork=0)
else()
  message(FATAL_ERROR "BRONTEL_SANITIZE must be empty, \"address\" or \"thread\", not \"${BRONTEL_SANITIZE}\"")
endif()

add_compile_options(${_brontel_sanitize_flags})
add_link_options(${_brontel_sanitize_flags})

if(BRONTEL_SANITIZE STREQUAL "address")
  add_library(brontel_keep_libraries_loaded OBJECT ${_brontel_suppressions}/keep-libraries-loaded.c)
  link_libraries("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:brontel_keep_libraries_loaded>")
endif()

# CTest reads this script before it runs any test, so every test of the tree, including the
# ones wrapped in a shell script such as the Xvfb runner, inherits the options. Options the
# caller already set come last and win.
set(_brontel_env_script ${PROJECT_BINARY_DIR}/SanitizerEnvironment.cmake)
set(_brontel_env_lines "")
foreach(_runtime IN LISTS _brontel_runtimes)
  string(TOLOWER ${_runtime} _file)
  set(_options ${_brontel_${_runtime}_options})
  if(EXISTS ${_brontel_suppressions}/${_file}.supp)
    list(APPEND _options suppressions=${_brontel_suppressions}/${_file}.supp)
  endif()
  list(JOIN _options ":" _value)
  string(APPEND _brontel_env_lines
    "if(DEFINED ENV{${_runtime}_OPTIONS})\n"
    "  set(ENV{${_runtime}_OPTIONS} \"${_value}:\$ENV{${_runtime}_OPTIONS}\")\n"
    "else()\n"
    "  set(ENV{${_runtime}_OPTIONS} \"${_value}\")\n"
    "endif()\n")
endforeach()
file(WRITE ${_brontel_env_script} "${_brontel_env_lines}")
set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY TEST_INCLUDE_FILES ${_brontel_env_script})
