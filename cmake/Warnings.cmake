# Flags shared by every target of the project.
# -ffp-contract=off: results pinned to the last bit must not change with FMA contraction.
add_compile_options(-Wall -Wextra -ffp-contract=off -fno-fast-math)
# GCC 12 warns falsely about std::string concatenation at -O2 and above (its bug 105651).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()

if(SUITE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SUITE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SUITE_FUZZ needs clang (CC=clang CXX=clang++)")
  endif()
  # Everything is instrumented for coverage; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
if(SUITE_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

# Adds a GoogleTest executable registered with CTest.
#   suite_add_test(NAME name SOURCES ... LIBS ... [LABELS ...] [TIMEOUT seconds] [SUITES ...])
# Tests labelled "gui" need a display: a window program starts an X server of its own when
# it starts the toolkit (testsupport/wx_session.h), so no other program's window can take its
# clicks, keys or screen.
# SUITES: a window program whose suites run as tests of their own, side by side (name_suite);
# each listed suite must exist. TIMEOUT is then each one's limit.
# TIMEOUT: the seconds the whole program may take, for the few whose normal run on a busy
# machine is longer than SUITE_TEST_DEFAULT_TIMEOUT.
#
# By default each program is one CTest test: starting a window program costs 0.2-0.4 s, which
# one process per case paid about 4,000 times. A program labelled "gui" runs one process per
# suite (testing/run_by_suite.sh), since its fixtures start the toolkit once per suite; the
# others run whole. The program's own output names each failing case. SUITE_TEST_EACH_CASE=ON
# registers every case on its own instead (one process each, `ctest -R Suite.Case`).
option(SUITE_TEST_EACH_CASE "Register every GoogleTest case with CTest, one process each" OFF)
# A program's limit sits near its normal time on a machine busy with other work, so a hang
# costs a minute or two of a run, not half an hour. Under a sanitizer a program runs many
# times slower (a single-threaded kernel test takes over 20 minutes under ThreadSanitizer),
# so every limit stretches by SUITE_TEST_TIMEOUT_FACTOR.
if(SUITE_TSAN OR SUITE_SANITIZE)
  set(_timeout_factor 40)
else()
  set(_timeout_factor 1)
endif()
set(SUITE_TEST_DEFAULT_TIMEOUT 180 CACHE STRING "Seconds a test program may run unless it names its own limit")
set(SUITE_TEST_TIMEOUT_FACTOR ${_timeout_factor} CACHE STRING "Factor on every test program's time limit")
set(SUITE_RUN_BY_SUITE ${CMAKE_CURRENT_LIST_DIR}/../testing/run_by_suite.sh)
function(suite_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;SUITES" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} suite_testing GTest::gtest GTest::gtest_main GTest::gmock)
  suite_optimise_for_tests(${T_NAME})
  suite_share_test_pch(${T_NAME})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT ${SUITE_TEST_DEFAULT_TIMEOUT})
  endif()
  math(EXPR timeout "${T_TIMEOUT} * ${SUITE_TEST_TIMEOUT_FACTOR}")
  set(properties)
  if(T_LABELS)
    list(APPEND properties LABELS "${T_LABELS}")
  endif()
  if(SUITE_TEST_EACH_CASE)
    # Listing a program's tests may take long on a loaded machine (window programs load
    # the toolkit), hence the generous discovery time-out.
    if(properties)
      gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
    else()
      gtest_discover_tests(${T_NAME} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
    endif()
  else()
    # --gtest_brief: only failing cases print, with their messages.
    if(T_SUITES)
      foreach(suite ${T_SUITES})
        add_test(NAME ${T_NAME}_${suite} COMMAND ${SUITE_RUN_BY_SUITE} $<TARGET_FILE:${T_NAME}>
                 --gtest_filter=${suite}.*
                 WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
        set_tests_properties(${T_NAME}_${suite} PROPERTIES TIMEOUT ${timeout} ${properties})
      endforeach()
      return()
    elseif("gui" IN_LIST T_LABELS)
      add_test(NAME ${T_NAME} COMMAND ${SUITE_RUN_BY_SUITE} $<TARGET_FILE:${T_NAME}>
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    else()
      add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1
               WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    endif()
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${timeout} ${properties})
  endif()
endfunction()

# A libFuzzer program beside the libraries it reads through (clang fuzz builds only).
#   suite_add_fuzz_target(NAME name SOURCES ... LIBS ...)
# The program lands in <build>/fuzz, where scripts/fuzz.sh finds every one by the list
# suite_write_fuzz_list writes; the caller instruments the libraries themselves with
# -fsanitize=fuzzer-no-link so their code counts for coverage.
function(suite_add_fuzz_target)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY SUITE_FUZZ_TARGETS ${F_NAME})
endfunction()

# After every folder: <build>/fuzz/targets.txt names each fuzz program (one a line), and
# the target fuzz_all builds them all.
function(suite_write_fuzz_list)
  get_property(targets GLOBAL PROPERTY SUITE_FUZZ_TARGETS)
  list(SORT targets)
  list(JOIN targets "\n" lines)
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/targets.txt "${lines}\n")
  add_custom_target(fuzz_all DEPENDS ${targets})
endfunction()
