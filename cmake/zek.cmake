# Helpers shared by the modules' build files.

include(${CMAKE_CURRENT_LIST_DIR}/layers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/precompiled_headers.cmake)

# zek_module(<target> SOURCES ... [DEPENDS ...])
# One static library per module; it exports no include folder of its own.
function(zek_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  if(M_DEPENDS)
    target_link_libraries(${name} PUBLIC ${M_DEPENDS})
  endif()
endfunction()

# zek_resolve_all_symbols(<target>)
# A shared library or plug-in is linked only when every symbol it uses is
# resolved (-z defs), so that a missing one shows when it is built, not when a
# program loads it. In the fuzz targets' coverage build every library calls
# the coverage counter, which the fuzz runner in the program defines: there
# the libraries leave it to the program. Clang links its sanitizers' runtime
# into programs only, so a sanitized library leaves the runtime's symbols to
# the program too.
function(zek_resolve_all_symbols name)
  if(NOT ZEK_FUZZ_COVERAGE AND NOT (CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND (ZEK_SANITIZE OR ZEK_SANITIZE_THREAD)))
    target_link_options(${name} PRIVATE -Wl,-z,defs)
  endif()
endfunction()

# zek_test_code_flags(<target>)
# The tests' own code is built unoptimised and with line tables only: it is
# most of what CI compiles (GoogleTest's macros expand to much code), and it
# costs the optimiser far more time than it would ever save at run time. The
# code under test keeps the flags of its build; a failing test still names the
# line in its stack trace. All of it is position-independent, as Qt asks of
# the code that uses it, so that every test program can share a precompiled
# header (precompiled_headers.cmake).
function(zek_test_code_flags name)
  if(NOT TARGET ${name})
    return()
  endif()
  target_compile_options(${name} PRIVATE -O0 -g1 -fPIC)
endfunction()

# zek_outside_program_folder(<target> <folder>)
# The program goes into <folder> of the build, beside bin/, and finds the
# package's shared libraries in bin/.
function(zek_outside_program_folder name folder)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/${folder}
                        INSTALL_RPATH "\$ORIGIN/../bin")
endfunction()

# zek_tests(<target> SOURCES ... DEPENDS ... [ENVIRONMENT VAR=value ...])
# A GoogleTest program beside the module it tests; every test is registered with CTest.
function(zek_tests name)
  if(NOT ZEK_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;DEPENDS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPENDS} GTest::gtest GTest::gtest_main)
  zek_test_code_flags(${name})
  # Tests stand above every layer and may reach any header of the tree.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # Its precompiled header, and ZEK_BIN_DIR and ZEK_SOURCE_DIR, come at the
  # end of the configuration (precompiled_headers.cmake).
  set_property(GLOBAL APPEND PROPERTY ZEK_TEST_PROGRAMS ${name})
  zek_outside_program_folder(${name} tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "ZEK_BIN_DIR=${ZEK_BIN_DIR};${T_ENVIRONMENT}")
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/compiler/" at)
  if(at EQUAL 0)
    set_property(GLOBAL APPEND PROPERTY ZEK_COMPILER_TESTS ${name})
  endif()
endfunction()

# zek_language_tests(<target> SOURCES ... DEPENDS ...)
# A test program whose tests run twice: under the C locale, and with the
# suffix ".French" under a French one (a locale variable set empty counts as
# unset).
function(zek_language_tests name)
  zek_tests(${name} ${ARGN} ENVIRONMENT LANG=C LC_ALL= LC_MESSAGES=)
  if(TARGET ${name})
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_SUFFIX .French
                         PROPERTIES ENVIRONMENT "ZEK_BIN_DIR=${ZEK_BIN_DIR};LANG=fr_FR.UTF-8;LC_ALL=;LC_MESSAGES=")
  endif()
endfunction()

# The compiler's test programs run zekw (end to end, through the harness), so
# building one of them builds zekw too: a test never runs a stale or missing
# zekw. zekw is defined after some of them, hence the call deferred to the end
# of the top-level build file.
function(zek_compiler_tests_need_zekw)
  if(NOT TARGET zekw)
    return()
  endif()
  get_property(tests GLOBAL PROPERTY ZEK_COMPILER_TESTS)
  foreach(t IN LISTS tests)
    add_dependencies(${t} zekw)
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL zek_compiler_tests_need_zekw)

# zek_benchmark(<target> SOURCES ... DEPENDS ...)
function(zek_benchmark name)
  if(NOT ZEK_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_DEPENDS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  zek_outside_program_folder(${name} benchmarks)
  # Every benchmark also runs once, briefly, among the tests: a benchmark that
  # can no longer run (it aborts, or reports an error) fails there, not on the
  # day someone measures with it. Each is a test of its own,
  # "<program>.<benchmark>", found in the program once it is linked
  # (discover_benchmarks.cmake), so that one program's benchmarks run side by
  # side. Their settings go to a folder of the build.
  if(ZEK_TESTS)
    set(environment "ZEK_BIN_DIR=${ZEK_BIN_DIR};QT_QPA_PLATFORM=offscreen;XDG_CONFIG_HOME=${CMAKE_BINARY_DIR}/benchmark-settings")
    set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_cases.cmake)
    add_custom_command(TARGET ${name} POST_BUILD BYPRODUCTS ${ctest_file}
                       COMMAND ${CMAKE_COMMAND} -D PROGRAM=$<TARGET_FILE:${name}> -D NAME=${name}
                               -D CTEST_FILE=${ctest_file} "-DENVIRONMENT=${environment}"
                               -P ${PROJECT_SOURCE_DIR}/cmake/discover_benchmarks.cmake
                       VERBATIM)
    # Until the program is built, one case says so and fails.
    set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${name}_include.cmake)
    file(CONFIGURE OUTPUT ${include_file} CONTENT
         "if(EXISTS \"${ctest_file}\")\n  include(\"${ctest_file}\")\nelse()\n  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
  endif()
endfunction()

# zek_own_include_root(<target> <folder> [INTERFACE])
# The library's include root holds only its own folder (<folder>, relative to
# the top of the tree, as a link to the source folder), so that
# "<folder>/..." is found by the library and by those that link to it, and a
# lower library that includes it does not build. The platform layer keeps its
# headers in an include folder of its own instead.
function(zek_own_include_root target folder)
  cmake_parse_arguments(R "INTERFACE" "" "" ${ARGN})
  set(root ${CMAKE_BINARY_DIR}/layers/${target})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(NOT EXISTS ${root}/${folder})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  if(R_INTERFACE)
    target_include_directories(${target} INTERFACE ${root})
  else()
    target_include_directories(${target} PUBLIC ${root})
  endif()
endfunction()

# zek_glob_module(<target> <folder> [DEPENDS ...] [EXCLUDE <regex>])
# A module's library from every .cpp below its folder except its tests/ and
# benchmarks/ (and the files EXCLUDE matches: a library of their own), and one
# test program from tests/*.cpp.
function(zek_glob_module name)
  cmake_parse_arguments(M "" "EXCLUDE" "DEPENDS;TEST_DEPENDS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/(tests|benchmarks)/")
  if(M_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${M_EXCLUDE}")
  endif()
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  zek_module(${name} SOURCES ${srcs} DEPENDS ${M_DEPENDS})
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  zek_own_include_root(${name} ${folder})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  list(FILTER tests EXCLUDE REGEX "/(test_support|pic_harness)\\.cpp$")
  if(tests)
    zek_tests(${name}_tests SOURCES ${tests} DEPENDS ${name} ${M_TEST_DEPENDS})
  endif()
  file(GLOB benches CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/benchmarks/*.cpp)
  if(benches)
    zek_benchmark(${name}_benchmarks SOURCES ${benches} DEPENDS ${name})
  endif()
endfunction()

# zek_layer(<folder below compiler/> [DEPENDS ...] [TEST_DEPENDS ...])
# One layer of the compiler (see layers.cmake): its library, tests and
# benchmarks as zek_glob_module makes them. The library's include root holds
# only the layer itself (compiler/<folder>, a link to its source folder), so
# that "compiler/<folder>/..." is found by the layer and by the layers that
# link to it, and a lower layer that includes it does not build. DEPENDS lists
# the lower layers it uses.
function(zek_layer folder)
  cmake_parse_arguments(L "" "" "DEPENDS;TEST_DEPENDS" ${ARGN})
  zek_layer_library(${folder} name)
  zek_glob_module(${name} DEPENDS ${L_DEPENDS} TEST_DEPENDS ${L_TEST_DEPENDS})

  # The listed wrong-way includes: the file alone gets the higher layer's
  # headers, the library only its code.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ZEK_LAYER_EXCEPTIONS_FILE})
  file(STRINGS ${ZEK_LAYER_EXCEPTIONS_FILE} exceptions REGEX "^compiler/${folder}/")
  foreach(exception IN LISTS exceptions)
    string(REPLACE " " ";" parts ${exception})
    list(GET parts 0 source)
    list(GET parts 1 higher)
    string(REGEX REPLACE "^compiler/" "" higher ${higher})
    zek_layer_library(${higher} higher_name)
    set_property(SOURCE ${PROJECT_SOURCE_DIR}/${source} APPEND PROPERTY INCLUDE_DIRECTORIES
                 "$<TARGET_PROPERTY:${higher_name},INTERFACE_INCLUDE_DIRECTORIES>")
    target_link_libraries(${name} PUBLIC "$<LINK_ONLY:${higher_name}>")
    set_property(TARGET ${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 4)
  endforeach()
endfunction()

# The library name of a layer folder.
function(zek_layer_library folder out)
  foreach(entry IN LISTS ZEK_LAYERS)
    string(REPLACE ":" ";" parts ${entry})
    list(GET parts 0 layer_folder)
    if(layer_folder STREQUAL folder)
      list(GET parts 2 library)
      set(${out} ${library} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "compiler/${folder} is no layer of layers.cmake")
endfunction()
