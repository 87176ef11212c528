# kestrova_package(<name> [DEPS targets...] [TEST_DEPS targets...] [LABELS labels...])
#
# Builds src/<name>/*.cpp (without *_test.cpp, *_bench.cpp and main.cpp) into
# the static library kestrova_<name>, and the package's *_test.cpp files into
# one GoogleTest executable <name>_test registered with CTest.
# Designated initializers that leave members at their defaults are an idiom
# here; g++ 12 warns about them under -Wextra, so that one warning is off.
set(KESTROVA_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

function(kestrova_package name)
  cmake_parse_arguments(P "" "" "DEPS;TEST_DEPS;LABELS;SOURCES" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "(_test|_bench|/main)\\.cpp$")
  list(APPEND srcs ${P_SOURCES})
  if(srcs)
    add_library(kestrova_${name} STATIC ${srcs})
    target_include_directories(kestrova_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kestrova_${name} PUBLIC ${P_DEPS})
    target_compile_options(kestrova_${name} PRIVATE ${KESTROVA_WARNINGS})
  else()
    add_library(kestrova_${name} INTERFACE)
    target_include_directories(kestrova_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(kestrova_${name} INTERFACE ${P_DEPS})
  endif()

  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(tests)
    string(REPLACE "/" "_" exe "${name}_test")
    add_executable(${exe} ${tests})
    target_link_libraries(${exe} PRIVATE kestrova_${name} ${P_TEST_DEPS} GTest::gmock GTest::gtest_main)
    target_compile_options(${exe} PRIVATE ${KESTROVA_WARNINGS})
    target_compile_definitions(${exe} PRIVATE
      KESTROVA_TESTDATA="${CMAKE_CURRENT_SOURCE_DIR}/testdata")
    set(props TIMEOUT 600)
    if(P_LABELS)
      list(APPEND props LABELS "${P_LABELS}")
    endif()
    # Browser tests start real Chromium processes; many of them at once on a
    # small machine starve each other, so they take turns. They get no session
    # bus: a fresh test profile would otherwise ask the desktop keyring for its
    # cookie key, and the keyring's unlock prompt waits forever on Xvfb.
    if("browser" IN_LIST P_LABELS)
      list(APPEND props RESOURCE_LOCK chromium ENVIRONMENT "DBUS_SESSION_BUS_ADDRESS=disabled:")
    endif()
    gtest_discover_tests(${exe}
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
      DISCOVERY_MODE PRE_TEST
      PROPERTIES ${props})
  endif()

  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  if(benches)
    find_package(benchmark QUIET)
    if(benchmark_FOUND)
      string(REPLACE "/" "_" bexe "${name}_bench")
      add_executable(${bexe} ${benches})
      target_link_libraries(${bexe} PRIVATE kestrova_${name} benchmark::benchmark_main)
      target_compile_options(${bexe} PRIVATE ${KESTROVA_WARNINGS})
    endif()
  endif()
endfunction()
