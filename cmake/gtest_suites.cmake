# Run by CTest before the tests (see kestrova_discover_suites in
# kestrova.cmake): lists a GoogleTest executable's tests and writes one CTest
# test per suite, "<prefix><suite>", running the suite's tests in one process.
#
# A process per suite instead of per test: a suite's fixtures (a browser, a
# store, a test server) are set up once, and the cost of starting a large
# test binary is paid once per suite rather than once per test.
#
# Variables: EXE, WORKDIR, PREFIX and OUT (the file to write). The file calls
# kestrova_suite(<name> <number>) for each suite, which the caller defines to
# set the suite's properties.

function(kestrova_write_suites)
  execute_process(
    COMMAND "${EXE}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKDIR}"
    TIMEOUT 60
    OUTPUT_VARIABLE output
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Listing the tests of ${EXE} failed (${result}):\n${output}")
  endif()
  string(REPLACE ";" "\\;" output "${output}")
  string(REPLACE "\n" ";" lines "${output}")
  set(suites)
  foreach(line IN LISTS lines)
    # A suite's line starts in the first column and ends with "." (and, for
    # typed or value-parameterised suites, a comment); its tests are indented.
    if(line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
      set(suite "${CMAKE_MATCH_1}")
      list(FIND suites "${suite}" seen)
      if(NOT suite MATCHES "^DISABLED_" AND seen EQUAL -1)
        list(APPEND suites "${suite}")
      endif()
    endif()
  endforeach()

  set(script "")
  foreach(suite IN LISTS suites)
    set(name "${PREFIX}${suite}")
    # A number of the name's own, so that a suite keeps its browser slot
    # from run to run.
    string(MD5 hash "${name}")
    string(SUBSTRING "${hash}" 0 6 hash)
    math(EXPR hash "0x${hash}")
    string(APPEND script
      "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==])\n"
      "kestrova_suite([==[${name}]==] ${hash})\n")
  endforeach()
  file(WRITE "${OUT}" "${script}")
endfunction()

kestrova_write_suites()
