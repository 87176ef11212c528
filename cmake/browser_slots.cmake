# Included by CTest: the browser slots of the machine CTest runs on.
#
# Tests that start Chromium take turns on a few slots: many browsers at once
# on a small machine starve each other until their pages time out, while one
# browser at a time leaves most cores idle. One slot per two cores the tests
# may use (nproc honours taskset and cgroup limits), and two on a machine of
# two or three cores: a browser suite spends most of its time waiting for its
# pages (a third of a core on average), so two of them share two cores without
# slowing each other. One on a single core; KESTROVA_BROWSER_SLOTS in the
# environment overrides it.
#
# Two ways to take turns:
# - scripts/test hands CTest a resource file with the slots (see
#   kestrova_write_browser_slots below) and names it in
#   KESTROVA_BROWSER_RESOURCES; each browser test then asks for one slot and
#   CTest gives it whichever is free, so the slots stay busy until the last
#   browser suite ends;
# - CTest started by hand, without that file: each test is tied to one of
#   the resource locks "chromium", "chromium1", ... by a number of its own, so
#   a slot whose tests happen to be the longer ones ends the run alone.
if(NOT DEFINED kestrova_browser_slots)
  if("$ENV{KESTROVA_BROWSER_SLOTS}" MATCHES "^[1-9][0-9]*$")
    set(kestrova_browser_slots "$ENV{KESTROVA_BROWSER_SLOTS}")
  else()
    execute_process(COMMAND nproc OUTPUT_VARIABLE cores OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0 OR NOT cores MATCHES "^[0-9]+$")
      set(cores 1)
    endif()
    math(EXPR kestrova_browser_slots "${cores} / 2")
    if(kestrova_browser_slots LESS 2 AND cores GREATER_EQUAL 2)
      set(kestrova_browser_slots 2)
    elseif(kestrova_browser_slots LESS 1)
      set(kestrova_browser_slots 1)
    endif()
  endif()
endif()

# Gives test <name> a browser slot: any free one when CTest has the resource
# file, else the lock <number> picks.
function(kestrova_browser_lock name number)
  if(NOT "$ENV{KESTROVA_BROWSER_RESOURCES}" STREQUAL "")
    set_tests_properties("${name}" PROPERTIES RESOURCE_GROUPS "chromium:1")
    return()
  endif()
  math(EXPR slot "${number} % ${kestrova_browser_slots}")
  if(slot EQUAL 0)
    set(slot "")
  endif()
  set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK "chromium${slot}")
endfunction()

# Run as a script (cmake -DKESTROVA_BROWSER_RESOURCES=<file> -P
# browser_slots.cmake): writes CTest's resource file with the slots.
function(kestrova_write_browser_slots file)
  file(WRITE "${file}"
    "{\"version\": {\"major\": 1, \"minor\": 0},\n"
    " \"local\": [{\"chromium\": [{\"id\": \"browsers\", \"slots\": ${kestrova_browser_slots}}]}]}\n")
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE AND DEFINED KESTROVA_BROWSER_RESOURCES)
  kestrova_write_browser_slots("${KESTROVA_BROWSER_RESOURCES}")
endif()
