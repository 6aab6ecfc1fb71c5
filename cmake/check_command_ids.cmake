cmake_minimum_required(VERSION 3.25)
# Fails when one of Tessarin's command numbers is defined twice: the same name
# defined in two places, two names given the same number, or a number that
# lies inside a range of numbers reserved by a pair <NAME>_FIRST, <NAME>_LAST.
# A command is defined once, in the lowest layer that handles it, and the
# layers above use that definition.
#
# The values are those the compiler reads: every header below tessarin/ that
# defines a name ID_<NAME> (as an enumerator, a constant or a macro, however
# it is spelled) is included into a small program that prints each name with
# its value, and that program is compiled and run. A name defined again where
# the compiler sees both definitions stops the compile.
# Run with -DZEK_SOURCE_DIR=<top of the tree> -DZEK_CXX=<C++ compiler>
# -DZEK_WORK_DIR=<folder for the program>; -DZEK_CHECK_FILE=<header> reads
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

# The names each header defines: only where a name is defined is read here;
# what it stands for is left to the compiler.
set(defined_at "(^|[^A-Za-z0-9_])(ID_[A-Z0-9_]+)[ \t]*=([^=]|$)")
set(macro_at "^[ \t]*#[ \t]*define[ \t]+(ID_[A-Z0-9_]+)")
set(faults 0)
set(names)
set(includes)
foreach(file IN LISTS files)
  file(RELATIVE_PATH shown ${ZEK_SOURCE_DIR} ${file})
  file(STRINGS ${file} lines REGEX "${defined_at}|${macro_at}")
  set(found)
  foreach(line IN LISTS lines)
    if(line MATCHES "${macro_at}")
      list(APPEND found ${CMAKE_MATCH_1})
    else()
      string(REGEX MATCHALL "${defined_at}" parts "${line}")
      foreach(part IN LISTS parts)
        string(REGEX REPLACE "${defined_at}" "\\2" name "${part}")
        list(APPEND found ${name})
      endforeach()
    endif()
  endforeach()
  if(NOT found)
    continue()
  endif()
  list(APPEND includes ${file})
  foreach(name IN LISTS found)
    if(DEFINED place_of_${name})
      message(SEND_ERROR "${name} is defined in ${place_of_${name}} and again in ${shown}")
      math(EXPR faults "${faults} + 1")
    else()
      set(place_of_${name} ${shown})
      list(APPEND names ${name})
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults} command name(s) defined twice")
endif()
list(LENGTH names count)
# The reading itself: without the commands found, nothing was checked.
if(count LESS 50)
  message(FATAL_ERROR "only ${count} command definitions found below ${ZEK_SOURCE_DIR}/tessarin")
endif()

# The program: each name with the value the compiler gives it.
set(program "// Written by check_command_ids.cmake.\n")
foreach(file IN LISTS includes)
  string(APPEND program "#include \"${file}\"\n")
endforeach()
string(APPEND program "#include <cstdio>\nnamespace tessarin {}\nnamespace tessarin_host {}\n"
       "using namespace tessarin;\nusing namespace tessarin_host;\n"
       "int main() {\n")
foreach(name IN LISTS names)
  string(APPEND program "    std::printf(\"%s %lld\\n\", \"${name}\", static_cast<long long>(${name}));\n")
endforeach()
string(APPEND program "}\n")
file(MAKE_DIRECTORY ${ZEK_WORK_DIR})
file(WRITE ${ZEK_WORK_DIR}/command_values.cpp "${program}")
execute_process(COMMAND ${ZEK_CXX} -std=c++20 -I${ZEK_SOURCE_DIR} ${ZEK_WORK_DIR}/command_values.cpp
                        -o ${ZEK_WORK_DIR}/command_values
                RESULT_VARIABLE built ERROR_VARIABLE compiler_says OUTPUT_QUIET)
if(NOT built EQUAL 0)
  if(compiler_says MATCHES "redeclaration|redefinition|conflicting declaration|ambiguous|redefined")
    message(FATAL_ERROR "a command name is defined twice where the compiler sees both:\n${compiler_says}")
  endif()
  message(FATAL_ERROR "the command numbers could not be read:\n${compiler_says}")
endif()
execute_process(COMMAND ${ZEK_WORK_DIR}/command_values RESULT_VARIABLE ran OUTPUT_VARIABLE values)
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "the program that lists the command numbers failed (${ran})")
endif()

string(REPLACE "\n" ";" rows "${values}")
set(ranges)
foreach(row IN LISTS rows)
  if(row STREQUAL "")
    continue()
  endif()
  string(REPLACE " " ";" row "${row}")
  list(GET row 0 name)
  list(GET row 1 number)
  set(value_of_${name} ${number})
  if(DEFINED name_of_${number})
    message(SEND_ERROR "${number} is both ${name_of_${number}} (${place_of_${name_of_${number}}}) and ${name} "
                       "(${place_of_${name}}): defined twice")
    math(EXPR faults "${faults} + 1")
  else()
    set(name_of_${number} ${name})
  endif()
  if(name MATCHES "^(.+)_FIRST$")
    list(APPEND ranges ${CMAKE_MATCH_1})
  endif()
endforeach()
foreach(range IN LISTS ranges)
  if(NOT DEFINED value_of_${range}_LAST)
    continue()
  endif()
  foreach(name IN LISTS names)
    if(name STREQUAL "${range}_FIRST" OR name STREQUAL "${range}_LAST")
      continue()
    endif()
    if(value_of_${name} GREATER_EQUAL value_of_${range}_FIRST AND value_of_${name} LESS_EQUAL value_of_${range}_LAST)
      message(SEND_ERROR "${name} (${place_of_${name}}) is ${value_of_${name}}, inside the range ${range}_FIRST to "
                         "${range}_LAST (${value_of_${range}_FIRST} to ${value_of_${range}_LAST}): defined twice")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults} command number(s) defined twice")
endif()
message(STATUS "each of Tessarin's ${count} command numbers is defined once")
