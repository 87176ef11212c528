# kestrova_package(<name> [DEPS targets...] [TEST_DEPS targets...] [LABELS labels...]
#                  [SOURCES files...] [FOLDERS sub-folders...])
#
# Builds src/<name>/*.cpp (without *_test.cpp, *_bench.cpp and main.cpp) into
# the static library kestrova_<name>, and the package's *_test.cpp files into
# one GoogleTest executable <name>_test registered with CTest. FOLDERS are
# sub-folders of the package's folder whose sources and tests belong to the
# same library and test executable (a package split by feature, not a
# library of its own per folder).
# Designated initializers that leave members at their defaults are an idiom
# here; g++ 12 warns about them under -Wextra, so that one warning is off.
set(KESTROVA_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
# Warnings are errors where the project's own builds run: the test command
# and the fuzz tree (scripts/test, scripts/fuzz pass KESTROVA_WERROR=ON) and a
# developer's Check or Debug folder. A user's or packager's build type
# (RelWithDebInfo, the default, Release, MinSizeRel) only shows them: another
# compiler or optimisation level warns where ours does not, sometimes falsely,
# and that is no reason for their build to fail.
if(CMAKE_BUILD_TYPE MATCHES "^(Check|Debug)$")
  set(kestrova_werror_default ON)
else()
  set(kestrova_werror_default OFF)
endif()
option(KESTROVA_WERROR "Treat compiler warnings as errors" ${kestrova_werror_default})
if(KESTROVA_WERROR)
  list(APPEND KESTROVA_WARNINGS -Werror)
  # Under the thread sanitizer g++ warns (-Wtsan) at every
  # std::atomic_thread_fence, which the sanitizer does not model. Our own
  # code has none; Boost.Asio's handler blocks and reference counts have
  # them, inlined from its headers into every target that uses it. There the
  # warning is shown but fails nothing; every other warning stays an error.
  if(KESTROVA_SANITIZE STREQUAL "thread")
    list(APPEND KESTROVA_WARNINGS -Wno-error=tsan)
  endif()
endif()
# In a batch every source is an included file, where g++ warns that a test
# fixture in an anonymous namespace is a base of the test's class; in a
# source of its own that is the usual form and not worth a warning.
if(KESTROVA_UNITY)
  list(APPEND KESTROVA_WARNINGS -Wno-subobject-linkage)
endif()

# How the batched build groups each target's sources.
include(${CMAKE_CURRENT_LIST_DIR}/unity_groups.cmake)

# Test code is compiled with the debugging level of optimisation (-Og): most
# of a test binary's compile time otherwise goes into optimising assertion
# macros that run once (-Og costs a sixth less than -O1 there), and the code
# under test (the package libraries) keeps the build type's. The test
# command's Check build, whose libraries already compile at -Og, leaves its
# test code unoptimised (-O0): a large test batch compiles a tenth faster,
# and the tests spend their time in the libraries and the browsers, not in
# their own code.
# Its debug information is line tables and function names (-g1) even when
# a debugging session asks the libraries for full information: the full
# description of every fixture's and assertion's types took up to half of a
# test file's compile time, while a failure's stack still names the test's
# functions, files and lines. The Check build's test code has none (-g0): a
# large unoptimised batch compiles a twentieth faster without the line
# tables, and a failed assertion names its file and line by itself. Its
# libraries keep theirs, which cost nothing measurable at -Og.
set(kestrova_check_test_flags $<$<CONFIG:Check>:-O0> $<$<CONFIG:Check>:-g0>)
set(KESTROVA_TEST_OPTIMIZE $<$<CONFIG:RelWithDebInfo,Release,MinSizeRel>:-Og> $<$<CONFIG:RelWithDebInfo>:-g1>
  ${kestrova_check_test_flags})
# The programs run by hand (benchmarks, the form-run sweep) are built in the
# Check build only to keep them compiling; their figures come from an
# optimised build. There they compile as the test code does.
set(KESTROVA_BY_HAND_OPTIMIZE ${kestrova_check_test_flags})

# Precompiled headers (KESTROVA_PCH): the standard library's headers most
# sources include, and for the tests GoogleTest's, are compiled once per
# build folder rather than once per batch, where they took from half a
# second of a library's batch to several seconds of a test batch's (a
# quarter of the largest). Two targets own the two headers, and every
# package's library and test executable uses theirs: a precompiled header
# serves only compiles with the flags it was made with (g++ refuses it,
# -Winvalid-pch, for another position-independence flag or -pthread, and
# can fail outright for another optimisation level), so the owners are
# built as a package's library and test executable are. Only system headers
# go in, so a change to one of the project's headers rebuilds what includes
# it and no more; a source still includes what it uses, which a build with
# KESTROVA_PCH=OFF checks.
option(KESTROVA_PCH "Precompile the system headers most sources include" ON)
set(KESTROVA_PCH_HEADERS
  <algorithm> <array> <atomic> <charconv> <chrono> <condition_variable> <cstdint> <cstdlib>
  <filesystem> <fstream> <functional> <future> <map> <memory> <mutex> <optional> <set>
  <span> <sstream> <string> <string_view> <thread> <utility> <vector>)
if(KESTROVA_PCH)
  add_library(kestrova_pch_library STATIC ${CMAKE_CURRENT_LIST_DIR}/pch/library.cpp)
  target_compile_options(kestrova_pch_library PRIVATE ${KESTROVA_WARNINGS})
  target_precompile_headers(kestrova_pch_library PRIVATE ${KESTROVA_PCH_HEADERS})
  add_executable(kestrova_pch_tests ${CMAKE_CURRENT_LIST_DIR}/pch/tests.cpp)
  target_link_libraries(kestrova_pch_tests PRIVATE GTest::gmock GTest::gtest_main)
  target_compile_options(kestrova_pch_tests PRIVATE ${KESTROVA_WARNINGS} ${KESTROVA_TEST_OPTIMIZE})
  target_precompile_headers(kestrova_pch_tests PRIVATE <gtest/gtest.h> <gmock/gmock.h> ${KESTROVA_PCH_HEADERS})
endif()

# kestrova_discover_suites(<target> [BROWSER] [PREFIX p] [WORKING_DIRECTORY d]
#                          [PROPERTIES name value...])
#
# Registers a GoogleTest executable with CTest as one test per suite,
# "<p><suite>", listed when CTest starts (like gtest_discover_tests with
# DISCOVERY_MODE PRE_TEST, which registers one process per test). BROWSER:
# the suites start Chromium and each holds one of the browser slots, the
# resource locks "chromium", "chromium1", ... (cmake/browser_slots.cmake);
# a test holding "chromium" alone takes the first slot.
set(KESTROVA_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

function(kestrova_discover_suites target)
  cmake_parse_arguments(D "BROWSER" "PREFIX;WORKING_DIRECTORY" "PROPERTIES" ${ARGN})
  if(NOT D_WORKING_DIRECTORY)
    set(D_WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(tests_file "${base}_suites.cmake")
  set(props "")
  foreach(p IN LISTS D_PROPERTIES)
    string(APPEND props " [==[${p}]==]")
  endforeach()
  set(lock "")
  if(D_BROWSER)
    set(lock "  kestrova_browser_lock(\"\${name}\" \${hash})\n")
  endif()
  string(CONCAT content
    "include([==[${KESTROVA_CMAKE_DIR}/browser_slots.cmake]==])\n"
    "set(exe [==[$<TARGET_FILE:${target}>]==])\n"
    "if(EXISTS \"\${exe}\")\n"
    "  if(NOT EXISTS [==[${tests_file}]==] OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${exe}\" OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[${KESTROVA_CMAKE_DIR}/gtest_suites.cmake]==] OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    set(EXE \"\${exe}\")\n"
    "    set(WORKDIR [==[${D_WORKING_DIRECTORY}]==])\n"
    "    set(PREFIX [==[${D_PREFIX}]==])\n"
    "    set(OUT [==[${tests_file}]==])\n"
    "    include([==[${KESTROVA_CMAKE_DIR}/gtest_suites.cmake]==])\n"
    "  endif()\n"
    "  macro(kestrova_suite name hash)\n"
    "    set_tests_properties(\"\${name}\" PROPERTIES${props})\n"
    "${lock}"
    "  endmacro()\n"
    "  include([==[${tests_file}]==])\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# kestrova_browser_tests(<id> TEST_LIST var)
# kestrova_browser_tests(<id> TEST name COMMAND args... [WORKING_DIRECTORY d]
#                        [ENVIRONMENT vars...] [PROPERTIES name value...])
#
# Gives browser slots (cmake/browser_slots.cmake) to tests registered other
# than by kestrova_discover_suites: those CTest finds in the list variable
# TEST_LIST (gtest_discover_tests' TEST_LIST) when it reads the tests, or the
# one test TEST, registered here. The slot is chosen when CTest starts, so a
# test of the second form is added by the same generated script. Without the
# resource file they all share the first slot's lock.
function(kestrova_browser_tests id)
  cmake_parse_arguments(B "" "TEST_LIST;TEST;WORKING_DIRECTORY" "COMMAND;ENVIRONMENT;PROPERTIES" ${ARGN})
  set(content "include([==[${KESTROVA_CMAKE_DIR}/browser_slots.cmake]==])\n")
  if(B_TEST)
    set(command "")
    foreach(arg IN LISTS B_COMMAND)
      string(APPEND command " [==[${arg}]==]")
    endforeach()
    set(props "")
    if(B_WORKING_DIRECTORY)
      set(props " WORKING_DIRECTORY [==[${B_WORKING_DIRECTORY}]==]")
    endif()
    if(B_ENVIRONMENT)
      string(APPEND props " ENVIRONMENT [==[${B_ENVIRONMENT}]==]")
    endif()
    foreach(p IN LISTS B_PROPERTIES)
      string(APPEND props " [==[${p}]==]")
    endforeach()
    string(APPEND content
      "add_test([==[${B_TEST}]==]${command})\n"
      "set_tests_properties([==[${B_TEST}]==] PROPERTIES${props})\n"
      "kestrova_browser_lock([==[${B_TEST}]==] 0)\n")
  else()
    string(APPEND content
      "foreach(name \${${B_TEST_LIST}})\n"
      "  kestrova_browser_lock(\"\${name}\" 0)\n"
      "endforeach()\n")
  endif()
  file(GENERATE OUTPUT "${CMAKE_CURRENT_BINARY_DIR}/${id}_browser.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${CMAKE_CURRENT_BINARY_DIR}/${id}_browser.cmake")
endfunction()

function(kestrova_package name)
  cmake_parse_arguments(P "" "" "DEPS;TEST_DEPS;LABELS;SOURCES;FOLDERS" ${ARGN})
  set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  set(test_globs ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(f IN LISTS P_FOLDERS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${f}/*.cpp)
    list(APPEND test_globs ${CMAKE_CURRENT_SOURCE_DIR}/${f}/*_test.cpp)
  endforeach()
  file(GLOB srcs CONFIGURE_DEPENDS ${globs})
  list(FILTER srcs EXCLUDE REGEX "(_test|_bench|/main)\\.cpp$")
  list(APPEND srcs ${P_SOURCES})
  if(srcs)
    add_library(kestrova_${name} STATIC ${srcs})
    target_include_directories(kestrova_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kestrova_${name} PUBLIC ${P_DEPS})
    target_compile_options(kestrova_${name} PRIVATE ${KESTROVA_WARNINGS})
    if(KESTROVA_UNITY)
      kestrova_unity_groups(kestrova_${name})
    endif()
    if(KESTROVA_PCH)
      target_precompile_headers(kestrova_${name} REUSE_FROM kestrova_pch_library)
    endif()
  else()
    add_library(kestrova_${name} INTERFACE)
    target_include_directories(kestrova_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kestrova_${name} INTERFACE ${P_DEPS})
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${test_globs})
  if(tests)
    string(REPLACE "/" "_" exe_prefix "${name}")
    set(exe "${exe_prefix}_test")
    add_executable(${exe} ${tests})
    target_link_libraries(${exe} PRIVATE kestrova_${name} ${P_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_options(${exe} PRIVATE ${KESTROVA_WARNINGS} ${KESTROVA_TEST_OPTIMIZE})
    if(KESTROVA_UNITY)
      kestrova_unity_groups(${exe})
    endif()
    if(KESTROVA_PCH)
      target_precompile_headers(${exe} REUSE_FROM kestrova_pch_tests)
    endif()
    target_compile_definitions(${exe} PRIVATE
      KESTROVA_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
    set(props TIMEOUT 600)
    if(P_LABELS)
      list(APPEND props LABELS "${P_LABELS}")
    endif()
    # Browser tests start real Chromium processes; many of them at once on a
    # small machine starve each other, so they take turns on a few browser
    # slots (see kestrova_discover_suites). They get no session
    # bus: a fresh test profile would otherwise ask the desktop keyring for its
    # cookie key, and the keyring's unlock prompt waits forever on Xvfb.
    if("browser" IN_LIST P_LABELS)
      list(APPEND props ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=disabled:")
    endif()
    set(browser)
    if("browser" IN_LIST P_LABELS)
      set(browser BROWSER)
    endif()
    kestrova_discover_suites(${exe} ${browser}
      PREFIX "${exe_prefix}."
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      PROPERTIES ${props})
  endif()

  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  if(benches)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
      string(REPLACE "/" "_" bexe "${name}_bench")
      add_executable(${bexe} EXCLUDE_FROM_ALL ${benches})
      add_dependencies(by_hand ${bexe})
      target_link_libraries(${bexe} PRIVATE kestrova_${name} benchmark::benchmark_main)
      target_compile_options(${bexe} PRIVATE ${KESTROVA_WARNINGS} ${KESTROVA_BY_HAND_OPTIMIZE})
      if(KESTROVA_UNITY)
        kestrova_unity_groups(${bexe})
      endif()
    endif()
  endif()
endfunction()
