cmake_minimum_required(VERSION 3.25)
# Fails when a pass reads an assembly line's instruction by its spelling: a
# comparison (starts_with, begins_with, strncmp, equal_nocase, ==, ...) of a
# line's text with a mnemonic of the instruction tables, "\tbank " or
# "jmp" say, also through a name that keeps a line's spelling (jump =
# "\tgoto ", then starts_with(line, jump.c_str())). The passes ask the
# tables instead (sx_line_instruction, read_pic_line, match_sx_line and the
# operand reader), so that a line in capitals, or an instruction added to a
# table, reads the same to every pass. The code emitters write instruction text and compare none; the
# tables themselves are where the spellings live. Each comparison still to
# go is listed in instruction_text_exceptions.txt as the file and the quoted
# text. Run with -DZEK_SOURCE_DIR=<top of the tree>; with
# -DZEK_CHECK_FILE=<file> -DZEK_CHECK_AS=<path in the tree> only that file is
# checked, as if it stood at that path (the probe of the check itself).

# The mnemonics: the first word of every row of the two tables.
set(mnemonics)
foreach(table IN ITEMS compiler/devices/sx_instructions.cpp compiler/devices/pic_instructions.cpp)
  file(STRINGS ${ZEK_SOURCE_DIR}/${table} rows REGEX "^ *\\{\"[a-z]+\",")
  foreach(row IN LISTS rows)
    string(REGEX REPLACE "^ *\\{\"([a-z]+)\",.*" "\\1" word "${row}")
    list(APPEND mnemonics ${word})
  endforeach()
endforeach()
list(REMOVE_DUPLICATES mnemonics)
list(LENGTH mnemonics count)
if(count LESS 60)
  message(FATAL_ERROR "The instruction tables give only ${count} mnemonics")
endif()
list(JOIN mnemonics "|" words)

set(exceptions)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/instruction_text_exceptions.txt)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/instruction_text_exceptions.txt exceptions REGEX "^[^#]")
endif()

# The passes: everything that reads the lines of the back end.
if(ZEK_CHECK_FILE)
  set(files ${ZEK_CHECK_FILE})
else()
  file(GLOB_RECURSE files ${ZEK_SOURCE_DIR}/compiler/passes/*.cpp ${ZEK_SOURCE_DIR}/compiler/codegen/pagefix/*.cpp
       ${ZEK_SOURCE_DIR}/compiler/codegen/check/*.cpp ${ZEK_SOURCE_DIR}/compiler/targets/*.cpp
       ${ZEK_SOURCE_DIR}/compiler/sxasm/*.cpp ${ZEK_SOURCE_DIR}/compiler/frontend/parser/*.cpp
       ${ZEK_SOURCE_DIR}/remdo/*.cpp)
  list(FILTER files EXCLUDE REGEX "/(tests|benchmarks)/")
endif()

# A comparison of a text with a quoted mnemonic: the mnemonic after an
# optional tab, ended by a blank, a tab or the quote, either among the
# arguments of a comparing call (starts_with(text, "\tbank "), a row looked
# up by its spelling, sx_instruction("jmp")) or beside == or != ("jmp" ==
# word). A code emitter that writes a line under a condition
# (if (width != 16) add("\tdec ...")) compares a number, not the text.
set(quoted "\"(\\\\t)?(${words})( |\\\\t|\")")
set(call "(starts_with|begins_with|begins_with_nocase|strncmp|compare_prefix_nocase|equal_nocase|strstr|rfind|pic_instruction|sx_instruction) *\\(([^;()]|\\(([^;()]|\\([^;()]*\\))*\\))*\\(?")
set(compare "(${call}|(==|!=) *)${quoted}")
set(compared "\"(\\\\t)?(${words})(( |\\\\t)[^\"]*)?\" *(==|!=)")
# A line's spelling kept in a name first ("const std::string jump =
# ... \"\\tgoto \""), then compared through the name: a tab, the mnemonic, a
# blank or the quote, given to a name that a comparing call or == then reads.
set(line_quoted "\"\\\\t(${words})( |\\\\t|\")")
set(kept "([A-Za-z_][A-Za-z_0-9]*) *(\\[\\])? *(=[^=]|\\{)[^;]*${line_quoted}")
set(faults 0)
set(excepted)
foreach(file IN LISTS files)
  if(ZEK_CHECK_FILE)
    set(path ${ZEK_CHECK_AS})
  else()
    file(RELATIVE_PATH path ${ZEK_SOURCE_DIR} ${file})
  endif()
  file(STRINGS ${file} lines REGEX "${quoted}")
  # The names that keep a line's spelling, and the comparisons that read them.
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${kept}" found "${line}")
    if(NOT found OR CMAKE_MATCH_1 STREQUAL "return")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    string(REGEX MATCH "${line_quoted}" text "${found}")
    string(REGEX REPLACE ".$" "" text "${text}")
    file(STRINGS ${file} uses REGEX "(${call}[^;]*[^A-Za-z_0-9.]|(==|!=) *)${name}[^A-Za-z_0-9]|[^A-Za-z_0-9.]${name} *(==|!=)")
    if(NOT uses)
      continue()
    endif()
    if("${path} ${text}" IN_LIST exceptions)
      list(APPEND excepted "${path} ${text}")
      continue()
    endif()
    list(GET uses 0 use)
    message(SEND_ERROR "${path} compares a line with the instruction ${text}\" itself, kept in '${name}': ask "
                       "the instruction table (compiler/devices/sx_instructions.h, pic_instructions.h)\n  ${use}")
    math(EXPR faults "${faults} + 1")
  endforeach()
  foreach(line IN LISTS lines)
    string(REGEX MATCH "${compare}" found "${line}")
    if(NOT found)
      string(REGEX MATCH "${compared}" found "${line}")
    endif()
    if(NOT found)
      continue()
    endif()
    string(REGEX MATCH "${quoted}" text "${found}")
    # The quote and the mnemonic, without what ends it.
    string(REGEX REPLACE ".$" "" text "${text}")
    if("${path} ${text}" IN_LIST exceptions)
      list(APPEND excepted "${path} ${text}")
      continue()
    endif()
    message(SEND_ERROR "${path} compares a line with the instruction ${text}\" itself: ask the instruction "
                       "table (compiler/devices/sx_instructions.h, pic_instructions.h)\n  ${line}")
    math(EXPR faults "${faults} + 1")
  endforeach()
endforeach()
# A listed comparison that is gone leaves the list with it.
if(NOT ZEK_CHECK_FILE)
  foreach(exception IN LISTS exceptions)
    if(NOT exception IN_LIST excepted)
      message(SEND_ERROR "instruction_text_exceptions.txt lists '${exception}', which the tree no longer has")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endif()
if(faults)
  message(FATAL_ERROR "${faults} comparison(s) of a line with an instruction's spelling")
endif()
list(LENGTH files count)
list(LENGTH exceptions listed)
message(STATUS "${count} files read no instruction by its spelling but the ${listed} listed")
