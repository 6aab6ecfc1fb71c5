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
# Each mnemonic in any case ("call", "CALL", "Call"): a spelling in capitals
# is the same spelling.
set(any_case)
foreach(word IN LISTS mnemonics)
  string(LENGTH "${word}" length)
  math(EXPR last "${length} - 1")
  set(pattern "")
  foreach(i RANGE ${last})
    string(SUBSTRING "${word}" ${i} 1 letter)
    string(TOUPPER "${letter}" capital)
    string(APPEND pattern "[${letter}${capital}]")
  endforeach()
  list(APPEND any_case "${pattern}")
endforeach()
list(JOIN any_case "|" words)

set(exceptions)
if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/instruction_text_exceptions.txt)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/instruction_text_exceptions.txt exceptions REGEX "^[^#]")
endif()

# Every production source and header of the tree: the passes, the code
# emitters and the line lists (compiler/codegen/lines), the targets, the
# assemblers, remdo and the programs around them. Tests, benchmarks, fuzz
# targets and the test harnesses read lines as they please; the two tables
# are where the spellings live. A probe is read only where a production
# source at its path would be.
set(tops assembler compiler components launcher platform remdo tessarin velmo widgets zekquillet)
list(JOIN tops "|" top_words)
set(production "^(${top_words})/.*\\.(cpp|h)$")
set(not_production "/(tests|benchmarks|fuzz)/|^compiler/devices/(pic|sx)_instructions\\.cpp$")
if(ZEK_CHECK_FILE)
  set(files)
  if(ZEK_CHECK_AS MATCHES "${production}" AND NOT ZEK_CHECK_AS MATCHES "${not_production}")
    set(files ${ZEK_CHECK_FILE})
  endif()
else()
  set(globs)
  foreach(top IN LISTS tops)
    list(APPEND globs ${ZEK_SOURCE_DIR}/${top}/*.cpp ${ZEK_SOURCE_DIR}/${top}/*.h)
  endforeach()
  file(GLOB_RECURSE files RELATIVE ${ZEK_SOURCE_DIR} ${globs})
  list(FILTER files EXCLUDE REGEX "${not_production}")
  list(TRANSFORM files PREPEND ${ZEK_SOURCE_DIR}/)
endif()

# A comparison of a text with a quoted mnemonic: the mnemonic after an
# optional tab, ended by a blank, a tab or the quote, either among the
# arguments of a comparing call (starts_with(text, "\tbank "), a row looked
# up by its spelling, sx_instruction("jmp")) or beside == or != ("jmp" ==
# word). A code emitter that writes a line under a condition
# (if (width != 16) add("\tdec ...")) compares a number, not the text.
set(quoted "\"(\\\\t)?(${words})( |\\\\t|\")")
set(call "(^|[^A-Za-z0-9_])(starts_with|ends_with|begins_with|begins_with_nocase|strcmp|strncmp|strcasecmp|strncasecmp|compare|compare_prefix_nocase|equal_nocase|strstr|strcasestr|find|rfind|find_first_of|search|contains|pic_instruction|sx_instruction) *\\(([^;()]|\\(([^;()]|\\([^;()]*\\))*\\))*\\(?")
set(compare "(${call}|(==|!=) *)${quoted}")
set(compared "\"(\\\\t)?(${words})(( |\\\\t)[^\"]*)?\" *(==|!=)")
# A line's spelling kept in a name first ("const std::string jump =
# ... \"\\tgoto \""), then compared through the name: a tab, the mnemonic, a
# blank or the quote, given to a name that a comparing call or == then reads.
set(line_quoted "\"\\\\t(${words})( |\\\\t|\")")
set(kept "([A-Za-z_][A-Za-z_0-9]*) *(\\[\\])? *(=[^=]|\\{)[^;]*${line_quoted}")
# A set of mnemonics, whose members a pass would look for in a line: two or
# more quoted spellings, each the whole string, in one brace list
# ({"goto", "call"}, over several lines too).
set(bare "\"(\\\\t)?(${words})\"")
set(set_of "\\{[^{};]*${bare}[^{};]*${bare}[^{};]*\\}")
set(faults 0)
set(excepted)
# A text found in the file at `path`: a listed exception, or a fault
# reported with the words and the line that shows it.
function(found_text text words shown)
  if("${path} ${text}" IN_LIST exceptions)
    list(APPEND excepted "${path} ${text}")
    set(excepted "${excepted}" PARENT_SCOPE)
  else()
    message(SEND_ERROR "${path} ${words}: ask the instruction table (compiler/devices/sx_instructions.h, "
                       "pic_instructions.h)\n  ${shown}")
    math(EXPR faults "${faults} + 1")
    set(faults ${faults} PARENT_SCOPE)
  endif()
endfunction()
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
    list(GET uses 0 use)
    found_text("${text}" "compares a line with the instruction ${text}\" itself, kept in '${name}'" "${use}")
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
    found_text("${text}" "compares a line with the instruction ${text}\" itself" "${line}")
  endforeach()
  file(STRINGS ${file} members REGEX "${bare}")
  list(LENGTH members count)
  if(count GREATER 0)
    file(READ ${file} whole)
    string(REGEX MATCHALL "${set_of}" sets "${whole}")
    foreach(found IN LISTS sets)
      string(REGEX MATCH "${bare}" text "${found}")
      string(REGEX REPLACE ".$" "" text "${text}")
      string(REPLACE "\n" " " shown "${found}")
      found_text("${text}" "keeps a set of instructions, from ${text}\" on, to look for in a line" "${shown}")
    endforeach()
  endif()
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
