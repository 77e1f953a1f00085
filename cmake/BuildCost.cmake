# What keeps a cold build of the whole tree, tests included, short on a small machine.
#
# - Unity builds: each target compiles its sources in batches, so the wxWidgets, GoogleTest
#   and standard headers are parsed once per batch rather than once per file. A source that
#   cannot share a batch (it re-includes itself, like the Highway kernels) sets
#   SKIP_UNITY_BUILD_INCLUSION. Names at file scope in an anonymous namespace or `static`
#   must therefore differ between the sources of one target.
# - Optimisation per target, in Release: the libraries with pixel kernels keep -O3 (the camera
#   library and its image pipeline, the capture engine, the image-processing library and the
#   program's image, image-command and composition libraries: what the benchmarks measure);
#   other libraries and the window code take -O2, test programs -O0.
# - Precompiled headers for the test programs and the libraries that link the toolkit: the
#   standard headers, GoogleTest for tests, and the toolkit's most used headers for a target
#   that links the toolkit; compiled once per set of flags and shared by every target with those flags (a
#   shared header must be compiled with the very flags of its users, optimisation level and
#   code model included).
# - mold links when it is installed (scripts/install-deps.sh installs it), else gold: the many
#   test programs each link the camera library, OpenCV and the toolkit, and the default linker
#   takes several times their CPU time.
#
# The configure step of the build command turns SUITE_WERROR on: a warning fails CI.

option(SUITE_UNITY_BUILD "Compile each target's sources in batches (unity build)" ON)
set(SUITE_UNITY_BATCH_SIZE 16 CACHE STRING "Sources per unity batch")
option(SUITE_WERROR "Treat compiler warnings as errors" OFF)
option(SUITE_PCH "Share precompiled headers between the test programs and between the libraries" ON)

if(SUITE_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
  set(CMAKE_UNITY_BUILD_BATCH_SIZE ${SUITE_UNITY_BATCH_SIZE})
  # A batch includes its sources, so GCC takes each for a header and warns of every type of
  # an anonymous namespace that a class of it uses, which is sound in a source file.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-subobject-linkage>)
  endif()
endif()

if(SUITE_WERROR)
  add_compile_options(-Werror)
endif()

# clang stamps a precompiled header with the time it was made, and ccache then never finds a
# source that uses it again (a warm build would compile everything anew).
if(SUITE_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  add_compile_options("$<$<COMPILE_LANGUAGE:CXX>:SHELL:-Xclang -fno-pch-timestamp>")
endif()

# Release: -O2 unless a target asks for more (suite_optimise_fully) or less (tests).
set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")

include(CheckLinkerFlag)
check_linker_flag(CXX "-fuse-ld=mold" SUITE_LINKER_MOLD)
check_linker_flag(CXX "-fuse-ld=gold" SUITE_LINKER_GOLD)
if(SUITE_LINKER_MOLD)
  add_link_options(-fuse-ld=mold)
elseif(SUITE_LINKER_GOLD)
  add_link_options(-fuse-ld=gold)
endif()

# A library with pixel kernels: built at -O3 in Release.
function(suite_optimise_fully target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O3>)
endfunction()

# Test programs: -O0 in Release. Their cost is in compiling, not in running: the code they
# exercise is in the libraries, built at the libraries' levels.
function(suite_optimise_for_tests target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-O0>)
endfunction()

# Every target defined under `dir`, into `out`.
function(_suite_targets_under dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _suite_targets_under(${sub} sub_targets)
    list(APPEND targets ${sub_targets})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level list file: the sources named in
# cmake/unity-excluded.txt leave the batches of every target that has them. They define names at
# file scope that another source of the same target defines too. A line may give a group number
# after the path: the sources of one target with the same number share a batch of their own
# (their file-local names differ from each other's); a source without one compiles alone.
function(suite_apply_unity_exclusions)
  if(NOT SUITE_UNITY_BUILD)
    return()
  endif()
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/unity-excluded.txt lines REGEX "^[^#]")
  set(excluded)
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line MATCHES "^([^ ]+)( +([0-9]+))?$")
      set(path ${PROJECT_SOURCE_DIR}/${CMAKE_MATCH_1})
      list(APPEND excluded ${path})
      if(CMAKE_MATCH_3)
        set(side_group_${path} ${CMAKE_MATCH_3})
      endif()
    elseif(line)
      message(FATAL_ERROR "cmake/unity-excluded.txt: cannot read \"${line}\"")
    endif()
  endforeach()
  _suite_targets_under(${PROJECT_SOURCE_DIR} targets)
  set(claimed)  # folder|source pairs given a group: a source property is per folder, not per target
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(source_dir ${target} SOURCE_DIR)
    get_target_property(sources ${target} SOURCES)
    set(paths)
    set(side_groups)
    foreach(source IN LISTS sources)
      if(source MATCHES "^\\$<")
        continue()
      endif()
      cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE OUTPUT_VARIABLE path)
      list(APPEND paths ${path})
      if(path IN_LIST excluded)
        set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        if(DEFINED side_group_${path})
          list(APPEND side_groups ${side_group_${path}})
        endif()
      endif()
    endforeach()
    # Side groups need the target in GROUP mode, where every batch is named: the other sources
    # are grouped as BATCH mode would have batched them.
    list(LENGTH side_groups side_count)
    list(REMOVE_DUPLICATES side_groups)
    list(LENGTH side_groups distinct_count)
    if(side_count EQUAL distinct_count)
      continue()  # no group with two sources: nothing to gain
    endif()
    set(conflict OFF)
    foreach(path IN LISTS paths)
      if("${source_dir}|${path}" IN_LIST claimed)
        set(conflict ON)
      endif()
    endforeach()
    if(conflict)
      continue()
    endif()
    set(index_c 0)
    set(index_cxx 0)
    foreach(path IN LISTS paths)
      list(APPEND claimed "${source_dir}|${path}")
      if(DEFINED side_group_${path})
        set(group side${side_group_${path}})
        set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION OFF)
      else()
        get_source_file_property(skip ${path} TARGET_DIRECTORY ${target} SKIP_UNITY_BUILD_INCLUSION)
        if(skip)
          continue()
        endif()
        if(path MATCHES "\\.c$")
          set(language c)
        elseif(path MATCHES "\\.(cpp|cc|cxx)$")
          set(language cxx)
        else()
          continue()
        endif()
        math(EXPR batch "${index_${language}} / ${SUITE_UNITY_BATCH_SIZE}")
        math(EXPR index_${language} "${index_${language}} + 1")
        set(group ${batch})
        if(language STREQUAL "c")
          set(group c${batch})
        endif()
      endif()
      set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
    endforeach()
    set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
  endforeach()
endfunction()

# What the shared precompiled headers hold: the common standard headers; GoogleTest for the test
# programs; for a target that links the toolkit, its most used headers too.
set(SUITE_PCH_STD_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring>
    <filesystem> <fstream> <functional> <map> <memory> <mutex> <optional> <set> <span> <sstream> <string>
    <string_view> <thread> <utility> <vector>)
set(SUITE_PCH_TEST_HEADERS <gtest/gtest.h>)
set(SUITE_PCH_WX_HEADERS <wx/wx.h> <wx/aui/tabmdi.h> <wx/clipbrd.h> <wx/dcbuffer.h> <wx/filename.h>
    <wx/graphics.h> <wx/listctrl.h> <wx/spinbutt.h> <wx/spinctrl.h>)

# Marks `target` as a test program that shares a precompiled header (see suite_apply_pch).
function(suite_share_test_pch target)
  set_property(GLOBAL APPEND PROPERTY SUITE_PCH_TEST_TARGETS ${target})
endfunction()

# Whether `target` links the toolkit, directly or through the libraries it links.
function(_suite_links_wx target out)
  get_property(known GLOBAL PROPERTY SUITE_LINKS_WX_${target} SET)
  if(known)
    get_property(result GLOBAL PROPERTY SUITE_LINKS_WX_${target})
    set(${out} ${result} PARENT_SCOPE)
    return()
  endif()
  set_property(GLOBAL PROPERTY SUITE_LINKS_WX_${target} OFF)  # a loop of libraries ends here
  get_target_property(type ${target} TYPE)
  set(libraries)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND libraries ${direct})
    endif()
  endif()
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  if(interface)
    list(APPEND libraries ${interface})
  endif()
  set(result OFF)
  foreach(library IN LISTS libraries)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
    if(library MATCHES "wx_(base|gtk)")
      set(result ON)
    elseif(TARGET ${library})
      _suite_links_wx(${library} linked)
      if(linked)
        set(result ON)
      endif()
    endif()
    if(result)
      break()
    endif()
  endforeach()
  set_property(GLOBAL PROPERTY SUITE_LINKS_WX_${target} ${result})
  set(${out} ${result} PARENT_SCOPE)
endfunction()

# Called once at the end of the top-level list file, when every folder's definitions are known
# (a folder may include the toolkit's use-file after its first target). Gives each marked test
# program, and each C++ library that links the toolkit, the precompiled header of its flags, compiled once
# by a small target of its own the first time those flags are seen: a program for the test
# programs and a static library for the libraries, so that its code model (-fPIE, -fPIC) is
# that of its users. A target whose flags differed from its header's would parse the headers
# anew and warn. The toolkit's headers go only to targets that link the toolkit, and their
# seed links it too.
function(suite_apply_pch)
  if(NOT SUITE_PCH)
    return()
  endif()
  get_property(tests GLOBAL PROPERTY SUITE_PCH_TEST_TARGETS)
  _suite_targets_under(${PROJECT_SOURCE_DIR} all)
  set(libraries)
  foreach(target IN LISTS all)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "SHARED_LIBRARY" OR type STREQUAL "MODULE_LIBRARY")
      list(APPEND libraries ${target})
    endif()
  endforeach()
  set(count 0)
  foreach(target IN LISTS tests libraries)
    # The shared header is C++ only; a target with C sources goes without.
    get_target_property(sources ${target} SOURCES)
    set(c_sources ${sources})
    list(FILTER c_sources INCLUDE REGEX "\\.c$")
    set(cxx_sources ${sources})
    list(FILTER cxx_sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    if(c_sources OR NOT cxx_sources)
      continue()
    endif()
    # A target with headers of its own, or with a symbol visibility of its own, goes without.
    get_target_property(precompiled ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(visibility ${target} CXX_VISIBILITY_PRESET)
    if(precompiled OR reused OR visibility)
      continue()
    endif()
    if(target IN_LIST tests)
      set(kind test)
    else()
      set(kind library)
    endif()
    get_target_property(dir ${target} SOURCE_DIR)
    get_directory_property(definitions DIRECTORY ${dir} COMPILE_DEFINITIONS)
    get_directory_property(options DIRECTORY ${dir} COMPILE_OPTIONS)
    get_target_property(target_options ${target} COMPILE_OPTIONS)
    # The toolkit's use-file adds its flags (-pthread) to the folder's CMAKE_CXX_FLAGS.
    get_directory_property(flags DIRECTORY ${dir} DEFINITION CMAKE_CXX_FLAGS)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    separate_arguments(top_flags UNIX_COMMAND "${CMAKE_CXX_FLAGS}")
    if(top_flags)
      list(REMOVE_ITEM flags ${top_flags})
    endif()
    set(wx OFF)
    if("__WXGTK__" IN_LIST definitions)
      _suite_links_wx(${target} wx)
    endif()
    # A library shares a header only for the toolkit's headers: for the standard headers alone
    # the gain is small, and GCC 12 then reports false bounds warnings inside them at -O2/-O3.
    if(kind STREQUAL "library" AND NOT wx)
      continue()
    endif()
    string(MD5 key "${kind}|${wx}|${flags}|${definitions}|${options}|${target_options}")
    if(NOT DEFINED seed_${key})
      math(EXPR count "${count} + 1")
      set(seed suite_pch_${count})
      set(headers ${SUITE_PCH_STD_HEADERS})
      if(kind STREQUAL "test")
        # Its users depend on the whole target, so it is linked too.
        add_executable(${seed} ${PROJECT_SOURCE_DIR}/testing/pch_seed.cpp)
        target_link_libraries(${seed} PRIVATE suite_testing GTest::gtest GTest::gmock)
        list(APPEND headers ${SUITE_PCH_TEST_HEADERS})
      else()
        add_library(${seed} STATIC ${PROJECT_SOURCE_DIR}/testing/pch_seed.cpp)
      endif()
      set_target_properties(${seed} PROPERTIES COMPILE_DEFINITIONS "${definitions}" COMPILE_OPTIONS
                                                "${flags};${options};${target_options}")
      if(wx)
        get_directory_property(includes DIRECTORY ${dir} INCLUDE_DIRECTORIES)
        set_property(TARGET ${seed} APPEND PROPERTY INCLUDE_DIRECTORIES ${includes})
        get_directory_property(wx_libraries DIRECTORY ${dir} DEFINITION wxWidgets_LIBRARIES)
        target_link_libraries(${seed} PRIVATE ${wx_libraries})
        list(APPEND headers ${SUITE_PCH_WX_HEADERS})
      endif()
      list(TRANSFORM headers PREPEND "$<$<COMPILE_LANGUAGE:CXX>:")
      list(TRANSFORM headers APPEND ">")
      target_precompile_headers(${seed} PRIVATE ${headers})
      set(seed_${key} ${seed})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${seed_${key}})
  endforeach()
endfunction()
