# Shared build settings: warnings, sanitizers, ccache and the helpers every folder uses.

find_program(ULVO_CCACHE ccache)
if(ULVO_CCACHE)
  set(CMAKE_C_COMPILER_LAUNCHER ${ULVO_CCACHE})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${ULVO_CCACHE})
endif()

add_library(ulvo_build_flags INTERFACE)
target_compile_options(ulvo_build_flags INTERFACE -Wall -Wextra)
if(ULVO_SANITIZE)
  # A sanitizer report must fail the run, so nothing recovers.
  set(ulvo_san -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(ulvo_build_flags INTERFACE ${ulvo_san})
  target_link_options(ulvo_build_flags INTERFACE ${ulvo_san})
endif()

include(UlvoLayers)

# Unity builds: each library and suite compiles its files in batches, one compiler run per batch.
# Under the sanitizers most of a file's compile time is the code generated for the inline
# functions and templates of the headers it shares with its neighbours (Qt, GoogleTest, JSON);
# a batch generates it once. That halves the cold build of the suite on two cores. A file's
# file-scope names (anonymous namespaces, statics, aliases) therefore must not clash with those
# of the other files of its folder. Off (-DULVO_UNITY_BUILD=OFF) to rebuild one file at a time
# while editing.
option(ULVO_UNITY_BUILD "Compile each library and suite in batches of files" ON)
set(ULVO_UNITY_BATCH_SIZE 8 CACHE STRING "Files per batch of a unity build")

# ulvo_use_unity_build(<target>)
function(ulvo_use_unity_build target)
  if(ULVO_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON
                                               UNITY_BUILD_BATCH_SIZE ${ULVO_UNITY_BATCH_SIZE})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      # GCC takes a batched file for a header, where a type holding a member of an anonymous
      # namespace would differ between the files including it; here each file is compiled once.
      target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
endfunction()

# Precompiled headers. Under the sanitizers most of a file's compile time is the code its own
# bodies generate; a precompiled header saves the parsing of the large headers nearly every file
# reads: nlohmann/json.hpp (through the property coding of graph/Property.h), the Qt headers and,
# in tests, GoogleTest. GCC's precompiled header is a memory image that costs about three times
# the parsing to write and a fraction of a second to load, so one per library or suite costs more
# than it saves. A few shared ones are built once instead, each in a target of its own that
# every user reuses. GCC takes one only with the same code generation options (ulvo_build_flags,
# position independent) and with every macro it was written under (hence as few as possible:
# QT_CORE_LIB, plus QT_GUI_LIB and QT_WIDGETS_LIB for the widget one); further macros are fine
# unless its headers test them, as Qt's do QT_NO_KEYWORDS.
#   MODEL:   libraries over ulvo_base;
#   WIDGETS: libraries that link QtWidgets as well;
#   TEST:    test suites without widgets (GoogleTest, the Qt Core headers tests use, JSON);
#   WIDGETS_TEST: widget suites. Their files must read tests/support/QtTry.h first (its QTRY_*
#            replace QtTest's), so it leads this header, which is forced in before anything else.
set(ULVO_PCH_MODEL_HEADERS
    <QByteArray> <QHash> <QList> <QMap> <QObject> <QString> <QStringList> <QUrl> <QVariant>
    <functional> <memory> <optional> <vector> <nlohmann/json.hpp>)
set(ULVO_PCH_WIDGETS_HEADERS ${ULVO_PCH_MODEL_HEADERS}
    <QApplication> <QComboBox> <QHBoxLayout> <QLabel> <QLineEdit> <QPainter> <QPointer>
    <QPushButton> <QToolButton> <QVBoxLayout> <QWidget>)
set(ULVO_PCH_TEST_HEADERS <gtest/gtest.h> ${ULVO_PCH_MODEL_HEADERS}
    <QCoreApplication> <QDir> <QFile> <QJsonArray> <QJsonDocument> <QJsonObject> <QProcess>
    <QRegularExpression> <QTemporaryDir>)
set(ULVO_PCH_WIDGETS_TEST_HEADERS ${PROJECT_SOURCE_DIR}/tests/support/QtTry.h <QSignalSpy>
    ${ULVO_PCH_TEST_HEADERS} ${ULVO_PCH_WIDGETS_HEADERS})

# ulvo_use_shared_pch(<target> <MODEL|WIDGETS|TEST|WIDGETS_TEST>)
# Makes <target> use that shared precompiled header; the target building it (ulvo_pch_<kind>) is
# made at the first use, where the packages its headers come from have been found.
function(ulvo_use_shared_pch target kind)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # The rules above are GCC's; other compilers (clang in the fuzz build) get one per target.
    target_precompile_headers(${target} PRIVATE ${ULVO_PCH_${kind}_HEADERS})
    return()
  endif()
  string(TOLOWER "ulvo_pch_${kind}" host)
  if(NOT TARGET ${host})
    find_package(nlohmann_json 3.11 REQUIRED)
    if(kind STREQUAL "MODEL")
      set(deps Qt6::Core nlohmann_json::nlohmann_json)
    elseif(kind STREQUAL "WIDGETS")
      set(deps Qt6::Widgets nlohmann_json::nlohmann_json)
    elseif(kind STREQUAL "TEST")
      set(deps Qt6::Core GTest::gtest nlohmann_json::nlohmann_json)
    elseif(kind STREQUAL "WIDGETS_TEST")
      set(deps Qt6::Widgets Qt6::Test Qt6::Network GTest::gtest nlohmann_json::nlohmann_json)
    else()
      message(FATAL_ERROR "no shared precompiled header ${kind}")
    endif()
    # The header is built as part of a target; its one source is empty.
    set(source ${PROJECT_BINARY_DIR}/pch/${host}.cpp)
    file(CONFIGURE OUTPUT ${source} CONTENT "// Builds the shared precompiled header.\n")
    add_library(${host} OBJECT ${source})
    set_target_properties(${host} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    target_link_libraries(${host} PRIVATE ${deps} ulvo_build_flags)
    if(kind STREQUAL "WIDGETS_TEST")
      target_include_directories(${host} PRIVATE ${ULVO_TESTS_INCLUDE_ROOT})
    endif()
    target_precompile_headers(${host} PRIVATE ${ULVO_PCH_${kind}_HEADERS})
  endif()
  target_precompile_headers(${target} REUSE_FROM ${host})
endfunction()

# ulvo_add_library(<name> [DEPS <targets...>] [PRIVATE_DEPS <targets...>] [PCH <headers...>]
#                  [SHARED_PCH <MODEL|WIDGETS>])
# One library per folder: every .cpp and .h of the calling folder (not its subfolders,
# which are libraries of their own) goes into it. DEPS are what its headers include, so its
# dependents get them too; PRIVATE_DEPS what only its sources include.
#
# Its headers are found as "<folder>/<Name>.h" through an include root of its own,
# <build>/include/<name>, which holds links to this folder's headers and nothing else. Only the
# library and what links it see that root, so including a header of a library that is not a
# dependency fails to compile, and the layer check on the dependencies (UlvoLayers.cmake) then
# keeps every include from running upwards.
function(ulvo_add_library name)
  cmake_parse_arguments(ARG "" "SHARED_PCH" "DEPS;PRIVATE_DEPS;PCH" ${ARGN})
  ulvo_check_layer(${name} ${ARG_DEPS} ${ARG_PRIVATE_DEPS})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  # Made anew at every configuration, so a removed or renamed header leaves no link behind.
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header IN LISTS headers)
    get_filename_component(file ${header} NAME)
    file(CREATE_LINK ${header} ${root}/${folder}/${file} SYMBOLIC)
  endforeach()
  add_library(${name} STATIC ${sources})
  ulvo_use_unity_build(${name})
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} ulvo_build_flags)
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  elseif(ARG_SHARED_PCH)
    ulvo_use_shared_pch(${name} ${ARG_SHARED_PCH})
  endif()
endfunction()

# Tests and benchmarks include their own support files as "tests/..."; this root shows the
# tests/ folder only, so the libraries' headers still come through the libraries they link.
set(ULVO_TESTS_INCLUDE_ROOT ${PROJECT_BINARY_DIR}/include/tests)
file(MAKE_DIRECTORY ${ULVO_TESTS_INCLUDE_ROOT})
file(CREATE_LINK ${PROJECT_SOURCE_DIR}/tests ${ULVO_TESTS_INCLUDE_ROOT}/tests SYMBOLIC)

# ulvo_add_test(<name> [GUI|WIDGETS] [SOURCES <files...>] [DEPS <targets...>] [ENV <VAR=value...>]
#               [WRAPPER <script>])
# A GoogleTest executable whose cases CTest lists one by one. Without SOURCES it takes every
# .cpp of the calling folder. GUI tests get a QGuiApplication on the offscreen platform, WIDGETS
# tests a QApplication there (and tests/support/ScreenGrab.h), the others a QCoreApplication.
# WRAPPER runs the executable through a script (given the program and its arguments), e.g. to
# give it a private D-Bus session; the cases of a suite run through ULVO_DISPLAY_TEST_WRAPPER
# also get ULVO_DISPLAY_TEST_PROPERTIES (tests/CMakeLists.txt).
function(ulvo_add_test name)
  cmake_parse_arguments(ARG "GUI;WIDGETS" "WRAPPER" "SOURCES;DEPS;ENV" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  ulvo_use_unity_build(${name})
  if(ARG_WIDGETS)
    target_link_libraries(${name} PRIVATE ulvo_test_main_widgets)
  elseif(ARG_GUI)
    target_link_libraries(${name} PRIVATE ulvo_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE ulvo_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock ulvo_build_flags)
  # Suites share a precompiled header: widget suites one that starts with tests/support/QtTry.h,
  # the others one of two files or more (single-file suites keep their own flags: some define
  # QT_NO_KEYWORDS for GLib's headers). Without precompiled headers, QtTry.h is forced in.
  list(LENGTH ARG_SOURCES source_count)
  if(ARG_WIDGETS AND CMAKE_DISABLE_PRECOMPILE_HEADERS)
    target_compile_options(${name} PRIVATE
                           "SHELL:-include ${PROJECT_SOURCE_DIR}/tests/support/QtTry.h")
  elseif(ARG_WIDGETS)
    ulvo_use_shared_pch(${name} WIDGETS_TEST)
  elseif(source_count GREATER_EQUAL 2)
    ulvo_use_shared_pch(${name} TEST)
  endif()
  if(ARG_WRAPPER)
    # Discovery and every test run go through the wrapper; it must be known before discovery.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${ARG_WRAPPER})
  endif()
  set(properties)
  if(ARG_WRAPPER AND ULVO_DISPLAY_TEST_WRAPPER)
    file(REAL_PATH ${ARG_WRAPPER} wrapper)
    file(REAL_PATH ${ULVO_DISPLAY_TEST_WRAPPER} display_wrapper)
    if(wrapper STREQUAL display_wrapper)
      set(properties ${ULVO_DISPLAY_TEST_PROPERTIES})
    endif()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "${ARG_ENV}" ${properties})
endfunction()
