# The tree's precompiled headers.
#
# Much of the time a test source takes to compile goes to the headers of the
# standard library, Qt and GoogleTest, the same in every source. Each test
# program (zek_tests) therefore includes one of two precompiled headers, each
# made once for the whole build:
#
#   zek_test_pch      the standard library's and GoogleTest's headers;
#   zek_qt_test_pch   the same and Qt's widgets and QTest, for the test
#                     programs that link Qt's widgets and its test library.
#
# Nothing is asked of a new test program: at the end of the configuration each
# is given the header that fits what it links. A header is used only by code
# compiled with the same options as it (zek_test_code_flags), which
# -Winvalid-pch checks on every compile.
#
# The modules' libraries are compiled without one: GCC 12 optimises a source
# that starts from a precompiled header differently, and at -O2 warns of
# out-of-bounds copies inside std::string (-Warray-bounds) in code that
# compiles cleanly without it, which -Werror turns into a failed build.
#
# The headers hold only headers from outside the tree, and no test program is
# compiled with a folder of the tree on its command line: ZEK_BIN_DIR and
# ZEK_SOURCE_DIR come from ${ZEK_TEST_PATHS}, included after the precompiled
# header (which must come first to be used), and Qt's test library's
# definitions of each test's folders, for QFINDTESTDATA, which no test uses,
# are left out (CMakeLists.txt). So a header is the same in every checkout of
# the tree, and ccache shares a compile that uses it between checkouts as it
# does one without. A source still includes what it uses: configure with
# -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON to build without the headers.

# The folders a test program finds the programs and the sources in.
set(ZEK_TEST_PATHS ${CMAKE_BINARY_DIR}/zek_test_paths.h)
file(CONFIGURE OUTPUT ${ZEK_TEST_PATHS} CONTENT
     "#define ZEK_BIN_DIR \"${ZEK_BIN_DIR}\"\n#define ZEK_SOURCE_DIR \"${PROJECT_SOURCE_DIR}\"\n")

set(ZEK_PCH_HEADERS
    <algorithm> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <map> <memory> <optional> <set> <string>
    <utility> <vector>)
set(ZEK_PCH_QT_HEADERS
    <QAction> <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDialogButtonBox> <QEvent> <QGridLayout>
    <QGroupBox> <QHBoxLayout> <QImage> <QKeyEvent> <QLabel> <QLineEdit> <QListWidget> <QMainWindow> <QMdiArea>
    <QMenu> <QMenuBar> <QPainter> <QPixmap> <QPlainTextEdit> <QPushButton> <QRadioButton> <QScreen> <QScrollBar>
    <QStyle> <QTimer> <QToolBar> <QVBoxLayout> <QWidget>)
set(ZEK_PCH_TEST_HEADERS <gtest/gtest.h> <array> <chrono> <deque> <filesystem> <fstream> <sstream> <thread>)

# zek_pch_anchor(<name> [TEST] LINKS ... HEADERS ...): the library that a
# precompiled header is made in, built only when a library or program uses
# its header.
function(zek_pch_anchor name)
  cmake_parse_arguments(A "TEST" "" "LINKS;HEADERS" ${ARGN})
  set(source ${CMAKE_BINARY_DIR}/zek_pch.cpp)
  file(CONFIGURE OUTPUT ${source} CONTENT "// The tree's precompiled headers are made with this file.\n")
  add_library(${name} STATIC EXCLUDE_FROM_ALL ${source})
  target_link_libraries(${name} PRIVATE ${A_LINKS})
  target_precompile_headers(${name} PRIVATE ${A_HEADERS})
  if(A_TEST)
    zek_test_code_flags(${name})
  endif()
endfunction()

# zek_use_pch(<target> <anchor>): the target's sources include the anchor's
# precompiled header first. (CMake's own use of another target's header would
# put it after every other option, ${ZEK_TEST_PATHS} among them.)
function(zek_use_pch target anchor)
  set(header ${CMAKE_BINARY_DIR}/CMakeFiles/${anchor}.dir/cmake_pch.hxx)
  target_compile_options(${target} PRIVATE -Winvalid-pch "SHELL:-include ${header}")
  add_dependencies(${target} ${anchor})
  get_target_property(folder ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  list(TRANSFORM sources PREPEND ${folder}/ REGEX "^[^/]")
  set_property(SOURCE ${sources} TARGET_DIRECTORY ${target} APPEND PROPERTY OBJECT_DEPENDS ${header}${CMAKE_PCH_EXTENSION})
endfunction()

# zek_links_to(<target> <library> <out>): whether <target> links <library>,
# itself or through the libraries it links.
function(zek_links_to target library out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue item)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(item IN_LIST seen OR item MATCHES "^\\$<")
      continue()
    endif()
    list(APPEND seen ${item})
    if(item STREQUAL library)
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
    if(NOT TARGET ${item})
      continue()
    endif()
    get_target_property(type ${item} TYPE)
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${item} LINK_LIBRARIES)
      if(direct)
        list(APPEND queue ${direct})
      endif()
    endif()
    get_target_property(interface ${item} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND queue ${interface})
    endif()
  endwhile()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# zek_precompiled_headers(): the headers, and each test program's use of one. Called at the end of the top-level build file.
function(zek_precompiled_headers)
  get_property(programs GLOBAL PROPERTY ZEK_TEST_PROGRAMS)
  if(NOT CMAKE_DISABLE_PRECOMPILE_HEADERS)
    if(ZEK_TESTS)
      zek_pch_anchor(zek_test_pch TEST LINKS GTest::gtest HEADERS ${ZEK_PCH_HEADERS} ${ZEK_PCH_TEST_HEADERS})
      zek_pch_anchor(zek_qt_test_pch TEST LINKS GTest::gtest Qt6::Widgets Qt6::Test
                     HEADERS ${ZEK_PCH_HEADERS} ${ZEK_PCH_TEST_HEADERS} ${ZEK_PCH_QT_HEADERS} <QTest>)
      foreach(program IN LISTS programs)
        zek_links_to(${program} Qt6::Widgets widgets)
        zek_links_to(${program} Qt6::Test qt_test)
        if(widgets AND qt_test)
          zek_use_pch(${program} zek_qt_test_pch)
        else()
          zek_use_pch(${program} zek_test_pch)
        endif()
      endforeach()
    endif()
  endif()
  foreach(program IN LISTS programs)
    target_compile_options(${program} PRIVATE "SHELL:-include ${ZEK_TEST_PATHS}")
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL zek_precompiled_headers)
