# Batches of the batched build (KESTROVA_UNITY): each target's sources are
# put, in their order, into batches of at most KESTROVA_UNITY_BATCH, and a
# source joins the first batch that holds none of the sources its
# file-local names clash with (cmake/unity_apart.cmake). A source that clashes
# with a neighbour used to compile alone, paying for all its headers once
# more; kept apart from that neighbour, it shares them with the rest of a
# batch. Sixty-four to a batch: each batch parses, instantiates and
# generates the code of the shared headers once more, which on a two-core
# machine was still a good part of the build (sixteen to a batch cost a
# twentieth more CPU than thirty-two, and a test target of forty-odd sources
# split at thirty-two compiled 10-15% slower than in one batch; a library's
# merged batch gained nothing measurable). No target has more than about fifty
# sources, so each now fills one batch, and a second only with the sources
# that clash with the first; the largest batch takes about 3 GB of memory.
include(${CMAKE_CURRENT_LIST_DIR}/unity_apart.cmake)
set(KESTROVA_UNITY_BATCH 64)
foreach(pair IN LISTS KESTROVA_UNITY_APART)
  string(REPLACE "|" ";" two "${pair}")
  list(GET two 0 a)
  list(GET two 1 b)
  list(APPEND "KESTROVA_UNITY_APART_${a}" "${b}")
  list(APPEND "KESTROVA_UNITY_APART_${b}" "${a}")
endforeach()

# Groups the C++ sources of <target> into batches (UNITY_GROUP, in the
# target's GROUP mode). Other sources compile alone.
function(kestrova_unity_groups target)
  get_target_property(srcs ${target} SOURCES)
  set(count 0)
  foreach(s IN LISTS srcs)
    if(NOT s MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(abs "${s}" ABSOLUTE)
    file(RELATIVE_PATH rel "${PROJECT_SOURCE_DIR}/src" "${abs}")
    set(apart ${KESTROVA_UNITY_APART_${rel}})
    set(chosen -1)
    set(i 0)
    while(i LESS count)
      list(LENGTH batch_${i} n)
      if(n LESS KESTROVA_UNITY_BATCH)
        set(fits TRUE)
        foreach(other IN LISTS apart)
          if(other IN_LIST batch_${i})
            set(fits FALSE)
            break()
          endif()
        endforeach()
        if(fits)
          set(chosen ${i})
          break()
        endif()
      endif()
      math(EXPR i "${i} + 1")
    endwhile()
    if(chosen EQUAL -1)
      set(chosen ${count})
      set(batch_${chosen} "")
      math(EXPR count "${count} + 1")
    endif()
    list(APPEND batch_${chosen} "${rel}")
    set_source_files_properties("${abs}" PROPERTIES UNITY_GROUP "${target}_${chosen}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD_MODE GROUP)
endfunction()
