# Helpers shared by the modules' build files.

# zek_module(<target> SOURCES ... [DEPENDS ...])
# One static library per module; every header is reached from the top of the tree.
function(zek_module name)
  cmake_parse_arguments(M "" "" "SOURCES;DEPENDS" ${ARGN})
  add_library(${name} STATIC ${M_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(M_DEPENDS)
    target_link_libraries(${name} PUBLIC ${M_DEPENDS})
  endif()
endfunction()

# zek_tests(<target> SOURCES ... DEPENDS ...)
# A GoogleTest program beside the module it tests; every test is registered with CTest.
function(zek_tests name)
  cmake_parse_arguments(T "" "" "SOURCES;DEPENDS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_DEPENDS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE ZEK_BIN_DIR="${ZEK_BIN_DIR}"
                             ZEK_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "ZEK_BIN_DIR=${ZEK_BIN_DIR}")
  string(FIND "${CMAKE_CURRENT_SOURCE_DIR}/" "${PROJECT_SOURCE_DIR}/compiler/" at)
  if(at EQUAL 0)
    set_property(GLOBAL APPEND PROPERTY ZEK_COMPILER_TESTS ${name})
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
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/benchmarks)
endfunction()

# zek_glob_module(<target> <folder> [DEPENDS ...])
# A module's library from every .cpp below its folder except its tests/ and
# benchmarks/, and one test program from tests/*.cpp.
function(zek_glob_module name)
  cmake_parse_arguments(M "" "" "DEPENDS;TEST_DEPENDS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/(tests|benchmarks)/")
  list(FILTER srcs EXCLUDE REGEX "_main\\.cpp$")
  zek_module(${name} SOURCES ${srcs} DEPENDS ${M_DEPENDS})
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
