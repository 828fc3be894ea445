# Checks that the game folders include one way only: a file in a folder may
# include its own folder, the engine and the folders below it in ORDER, never
# one above it; the engine includes no game folder. Includes listed in the
# allow-list file pass; an allow-list entry that no longer occurs fails too,
# so the list only shrinks.
#
#   cmake -DSRC=<src dir> -DALLOW=<allow-list file> -P check_include_order.cmake
#
# Allow-list lines: "<file under SRC> <included path>"; '#' starts a comment.

set(ORDER core persistence debug resources online ui scene input ads weapons ships enemies stage
          mission frontend tools server app)

get_filename_component(SRC "${SRC}" ABSOLUTE)
if(NOT IS_DIRECTORY "${SRC}")
  message(FATAL_ERROR "SRC must name the source directory")
endif()

set(allowed "")
if(ALLOW)
  file(STRINGS "${ALLOW}" allow_lines)
  foreach(line IN LISTS allow_lines)
    string(REGEX REPLACE "#.*" "" line "${line}")
    string(STRIP "${line}" line)
    if(line)
      string(REGEX REPLACE "[ \t]+" " " line "${line}")
      list(APPEND allowed "${line}")
    endif()
  endforeach()
endif()

file(GLOB_RECURSE files RELATIVE "${SRC}" "${SRC}/*.h" "${SRC}/*.cpp")
list(SORT files)
set(violations "")
set(used "")
foreach(file IN LISTS files)
  string(REGEX MATCH "^[^/]+" folder "${file}")
  list(FIND ORDER "${folder}" rank)
  if(rank EQUAL -1 AND NOT folder STREQUAL "engine")
    continue()
  endif()
  file(STRINGS "${SRC}/${file}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" target "${line}")
    string(REGEX MATCH "^[^/]+" target_folder "${target}")
    list(FIND ORDER "${target_folder}" target_rank)
    if(target_rank EQUAL -1 OR target_folder STREQUAL folder)
      continue()
    endif()
    if(folder STREQUAL "engine" OR target_rank GREATER rank)
      set(entry "${file} ${target}")
      list(FIND allowed "${entry}" allowed_at)
      if(allowed_at EQUAL -1)
        list(APPEND violations "${entry}")
      else()
        list(APPEND used "${entry}")
      endif()
    endif()
  endforeach()
endforeach()

set(stale "")
foreach(entry IN LISTS allowed)
  list(FIND used "${entry}" used_at)
  if(used_at EQUAL -1)
    list(APPEND stale "${entry}")
  endif()
endforeach()

list(LENGTH violations violation_count)
list(LENGTH used used_count)
foreach(entry IN LISTS violations)
  message("upward include: ${entry}")
endforeach()
foreach(entry IN LISTS stale)
  message("allow-list entry no longer needed (remove it): ${entry}")
endforeach()
string(REPLACE ";" " < " order_text "${ORDER}")
message("folder order: ${order_text}")
message("upward includes: ${violation_count} new, ${used_count} allowed")
if(violations OR stale)
  message(FATAL_ERROR "the folder order is broken")
endif()
