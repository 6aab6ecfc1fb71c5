cmake_minimum_required(VERSION 3.25)
# tools/build hands every choice of the build to CMake on each run: warnings as
# errors only when asked for (a user's build after a CI run does not keep
# CI's -Werror), the tests and the benchmarks in or out, and the folder of
# each kind of build. A fake cmake first on PATH writes down what the script
# asks of it, so no build folder is touched.
# Run with -DZEK_SOURCE_DIR=<top of the tree> -DZEK_WORK_DIR=<scratch folder>.
set(fake ${ZEK_WORK_DIR}/fake)
set(log ${ZEK_WORK_DIR}/cmake-calls.txt)
file(REMOVE_RECURSE ${ZEK_WORK_DIR})
file(MAKE_DIRECTORY ${fake})
file(WRITE ${fake}/cmake "#!/bin/sh\necho \"$*\" >> \"${log}\"\n")
file(CHMOD ${fake}/cmake PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(faults 0)
# check(<settings> <expected...>): runs tools/build with only the given
# settings of its own (","-separated NAME=VALUE, or "-" for none); the
# configure call must hold each expected word.
function(check settings)
  set(env)
  if(NOT settings STREQUAL "-")
    string(REPLACE "," ";" env "${settings}")
  endif()
  file(REMOVE ${log})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=ZEK_WERROR --unset=ZEK_TESTS --unset=ZEK_BENCHMARKS
                          --unset=ZEK_SANITIZE --unset=ZEK_FUZZ --unset=ZEK_BUILD_TARGETS --unset=ZEK_COMPILER --unset=CI
                          "PATH=${fake}:$ENV{PATH}" ${env} bash ${ZEK_SOURCE_DIR}/tools/build
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0 OR NOT EXISTS ${log})
    message("tools/build with ${settings} failed (${status}): ${out}")
    set(faults 1 PARENT_SCOPE)
    return()
  endif()
  file(STRINGS ${log} calls)
  list(GET calls 0 configure)
  foreach(word IN LISTS ARGN)
    string(FIND " ${configure} " " ${word} " at)
    if(at EQUAL -1)
      message("tools/build with ${settings} configures without ${word}: cmake ${configure}")
      set(faults 1 PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

check("-" build -DZEK_WERROR=OFF -DZEK_TESTS=ON -DZEK_BENCHMARKS=ON)
check("ZEK_WERROR=1" build -DZEK_WERROR=ON)
check("ZEK_WERROR=0" build -DZEK_WERROR=OFF)
check("ZEK_TESTS=0,ZEK_BENCHMARKS=0" build -DZEK_WERROR=OFF -DZEK_TESTS=OFF -DZEK_BENCHMARKS=OFF)
check("ZEK_SANITIZE=1,ZEK_BENCHMARKS=1" build-sanitize -DZEK_SANITIZE=ON -DZEK_WERROR=OFF -DZEK_BENCHMARKS=OFF)
check("ZEK_SANITIZE=1,ZEK_WERROR=1" build-sanitize -DZEK_WERROR=ON)
check("ZEK_COMPILER=clang" build-clang -DCMAKE_CXX_COMPILER=clang++ -DZEK_WERROR=OFF)
check("ZEK_COMPILER=clang,ZEK_SANITIZE=1" build-sanitize-clang -DCMAKE_CXX_COMPILER=clang++ -DZEK_SANITIZE=ON)
check("ZEK_COMPILER=gcc,ZEK_FUZZ=1" build-fuzz -DZEK_FUZZ_COVERAGE=ON)
if(faults)
  message(FATAL_ERROR "tools/build does not pass the build's choices")
endif()
message(STATUS "tools/build passes the build's choices on every run")
