cmake_minimum_required(VERSION 3.25)
# Fails unless a process holds the platform layer once. Every program and
# library of the program folder ZEK_FOLDER (the libraries a program loads lie
# there too) that needs the layer's shared library ZEK_PLATFORM finds it
# beside itself, and none defines the layer's functions or data itself; each file of
# ZEK_CARRIERS carries the layer inside itself and needs no shared library of
# it. The folder is read as it stands, so that a program added later is
# checked without being named here. Carriers are separated by "|". Run with
# -DZEK_PLATFORM=<file> -DZEK_FOLDER=<folder> -DZEK_CARRIERS=<files>
# -DZEK_NM=<nm> -DZEK_LDD=<ldd>.
string(REPLACE "|" ";" carriers "${ZEK_CARRIERS}")
# Programs and libraries are told from the data beside them by their first
# bytes.
file(GLOB entries LIST_DIRECTORIES false ${ZEK_FOLDER}/*)
set(users)
foreach(file IN LISTS entries)
  file(READ ${file} magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46" AND NOT file STREQUAL ZEK_PLATFORM AND NOT file IN_LIST carriers)
    list(APPEND users ${file})
  endif()
endforeach()
get_filename_component(platform_name ${ZEK_PLATFORM} NAME)

# The functions and data the layer's library defines (inline functions and
# templates, which every user may hold, left out).
execute_process(COMMAND ${ZEK_NM} -D --defined-only ${ZEK_PLATFORM} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${ZEK_NM} cannot read ${ZEK_PLATFORM}")
endif()
string(REGEX MATCHALL "[0-9a-f]+ [TDBR] [^\n]+" entries "${listing}")
set(defined)
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^[0-9a-f]+ . " "" name "${entry}")
  list(APPEND defined ${name})
endforeach()
list(LENGTH defined count)
if(count LESS 50)
  message(FATAL_ERROR "${ZEK_PLATFORM} defines only ${count} symbols")
endif()

set(faults 0)
foreach(file IN LISTS users)
  execute_process(COMMAND ${ZEK_LDD} ${file} OUTPUT_VARIABLE needed)
  get_filename_component(folder ${file} DIRECTORY)
  # A library that uses nothing of the layer (the print dialogs, say) needs
  # none; one that needs it must find the one beside itself.
  string(FIND "${needed}" "${platform_name}" uses)
  string(FIND "${needed}" "${platform_name} => ${folder}/${platform_name} " at)
  if(NOT uses EQUAL -1 AND at EQUAL -1)
    message(SEND_ERROR "${file} does not find ${platform_name} beside itself")
    math(EXPR faults "${faults} + 1")
  endif()
  # Its own symbols, local ones too, with the references to others left out.
  execute_process(COMMAND ${ZEK_NM} --defined-only ${file} OUTPUT_VARIABLE own)
  set(copies)
  foreach(name IN LISTS defined)
    string(FIND "${own}" " ${name}\n" at)
    if(NOT at EQUAL -1)
      list(APPEND copies ${name})
    endif()
  endforeach()
  if(copies)
    list(LENGTH copies count)
    list(GET copies 0 first)
    message(SEND_ERROR "${file} carries ${count} definitions of the platform layer of its own (${first}, ...)")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()
foreach(file IN LISTS carriers)
  execute_process(COMMAND ${ZEK_LDD} ${file} OUTPUT_VARIABLE needed)
  string(FIND "${needed}" "${platform_name}" at)
  if(NOT at EQUAL -1)
    message(SEND_ERROR "${file} needs ${platform_name}, though it carries the layer")
    math(EXPR faults "${faults} + 1")
  endif()
endforeach()
if(faults)
  message(FATAL_ERROR "${faults} file(s) against one platform layer per process")
endif()
list(LENGTH users count)
message(STATUS "${count} programs and libraries share ${platform_name}")
