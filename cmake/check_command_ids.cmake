cmake_minimum_required(VERSION 3.25)
# Fails when one of Tessarin's command numbers is defined twice: the same name
# defined in two places, or two names given the same number. A command is
# defined once, in the lowest layer that handles it, and the layers above use
# that definition. Every header below tessarin/ is read; a definition is an
# "ID_<NAME> = <number>" at the start of a line (an enumerator or a constant).
# Run with -DZEK_SOURCE_DIR=<top of the tree>; -DZEK_CHECK_FILE=<header> reads
# that header as one more (the probe of the check itself).
file(GLOB_RECURSE headers RELATIVE ${ZEK_SOURCE_DIR} ${ZEK_SOURCE_DIR}/tessarin/*.h)
list(FILTER headers EXCLUDE REGEX "/(tests|benchmarks)/")
set(files)
foreach(header IN LISTS headers)
  list(APPEND files ${ZEK_SOURCE_DIR}/${header})
endforeach()
if(ZEK_CHECK_FILE)
  list(APPEND files ${ZEK_CHECK_FILE})
endif()

set(faults 0)
set(count 0)
foreach(file IN LISTS files)
  file(RELATIVE_PATH shown ${ZEK_SOURCE_DIR} ${file})
  file(STRINGS ${file} lines REGEX "^[ \t]*(inline constexpr int )?ID_[A-Z0-9_]+ = [0-9]+")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*(inline constexpr int )?(ID_[A-Z0-9_]+) = ([0-9]+).*" "\\2" name "${line}")
    string(REGEX REPLACE "^[ \t]*(inline constexpr int )?(ID_[A-Z0-9_]+) = ([0-9]+).*" "\\3" number "${line}")
    math(EXPR count "${count} + 1")
    if(DEFINED place_of_${name})
      message(SEND_ERROR "${name} is defined in ${place_of_${name}} and again in ${shown}")
      math(EXPR faults "${faults} + 1")
    else()
      set(place_of_${name} ${shown})
    endif()
    if(DEFINED name_of_${number} AND NOT name_of_${number} STREQUAL name)
      message(SEND_ERROR "${number} is both ${name_of_${number}} (${place_of_${name_of_${number}}}) and ${name} (${shown})")
      math(EXPR faults "${faults} + 1")
    else()
      set(name_of_${number} ${name})
    endif()
  endforeach()
endforeach()
# The reading itself: without the commands found, nothing was checked.
if(count LESS 50)
  message(FATAL_ERROR "only ${count} command definitions found below ${ZEK_SOURCE_DIR}/tessarin")
endif()
if(faults)
  message(FATAL_ERROR "${faults} command number(s) defined twice")
endif()
message(STATUS "each of Tessarin's ${count} command numbers is defined once")
