# Included by CTest: the browser slots of the machine CTest runs on.
#
# Tests that start Chromium take turns on a few slots, the resource locks
# "chromium", "chromium1", ...: many browsers at once on a small machine
# starve each other until their pages time out, while one browser at a time
# leaves most cores idle. One slot per two cores the tests may use (nproc
# honours taskset and cgroup limits), and two on a machine of two or three
# cores: a browser suite spends most of its time waiting for its pages (a
# third of a core on average), so two of them share two cores without
# slowing each other, and the browser suites, most of the suite's time,
# no longer run one after another there. One on a single core;
# KESTROVA_BROWSER_SLOTS in the environment overrides it.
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

# Gives test <name> the slot <number> picks.
function(kestrova_browser_lock name number)
  math(EXPR slot "${number} % ${kestrova_browser_slots}")
  if(slot EQUAL 0)
    set(slot "")
  endif()
  set_tests_properties("${name}" PROPERTIES RESOURCE_LOCK "chromium${slot}")
endfunction()
