# Run after a benchmark program is linked (zek_benchmark in zek.cmake): asks
# the program for its benchmarks and writes one CTest case for each to
# CTEST_FILE, so that the benchmarks of one program run side by side among the
# tests, each once and briefly, as the tests of a GoogleTest program do.
#
# PROGRAM, NAME (the program's target), CTEST_FILE and ENVIRONMENT (the
# cases' environment, a list of VAR=value) are given with -D.

cmake_minimum_required(VERSION 3.20)

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ENVIRONMENT} ${PROGRAM} --benchmark_list_tests=true
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 120)
if(NOT result EQUAL 0)
  file(REMOVE ${CTEST_FILE})
  message(FATAL_ERROR "${NAME} could not list its benchmarks (${result}):\n${listing}${errors}")
endif()

# The bracket quotes of the written file: longer than any run of '=' in a name.
set(open "[==[")
set(close "]==]")
set(cases "")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # A benchmark's name has no blank; a program may say more before its list
  # (why a benchmark cannot run), which is no benchmark.
  if(line STREQUAL "" OR line MATCHES "[ \t]")
    continue()
  endif()
  # Its filter matches that benchmark alone: every character a regular
  # expression gives a meaning to is escaped.
  string(REGEX REPLACE "([][.*+?^$(){}|\\\\])" "\\\\\\1" pattern "${line}")
  string(APPEND cases
         "add_test(${open}${NAME}.${line}${close} ${open}${PROGRAM}${close} --benchmark_min_time=0.000001 "
         "${open}--benchmark_filter=^${pattern}$${close})\n"
         "set_tests_properties(${open}${NAME}.${line}${close} PROPERTIES LABELS benchmark\n"
         "  FAIL_REGULAR_EXPRESSION ${open}ERROR OCCURRED;Failed to match any benchmarks${close}\n"
         "  ENVIRONMENT ${open}${ENVIRONMENT}${close})\n")
endforeach()
if(cases STREQUAL "")
  file(REMOVE ${CTEST_FILE})
  message(FATAL_ERROR "${NAME} lists no benchmark:\n${listing}")
endif()
file(WRITE ${CTEST_FILE} "${cases}")
