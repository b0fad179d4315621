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

# ulvo_add_library(<name> [DEPS <targets...>] [PRIVATE_DEPS <targets...>] [PCH <headers...>])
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
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;PCH" ${ARGN})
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
  target_include_directories(${name} PUBLIC ${root})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE ${ARG_PRIVATE_DEPS} ulvo_build_flags)
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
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
# give it a private D-Bus session.
function(ulvo_add_test name)
  cmake_parse_arguments(ARG "GUI;WIDGETS" "WRAPPER" "SOURCES;DEPS;ENV" ${ARGN})
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_WIDGETS)
    target_link_libraries(${name} PRIVATE ulvo_test_main_widgets)
  elseif(ARG_GUI)
    target_link_libraries(${name} PRIVATE ulvo_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE ulvo_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock ulvo_build_flags)
  # Most of a test file's compile time is the code its test bodies generate under the
  # sanitizers; the headers every test file parses (GoogleTest, JSON, Qt Core) are about a fifth.
  # Precompiling them costs as much as parsing them for a handful of files, so only the larger
  # suites get a precompiled header. Widget suites are left out: their QtTry.h must come first.
  list(LENGTH ARG_SOURCES source_count)
  if(source_count GREATER_EQUAL 8 AND NOT ARG_WIDGETS)
    target_precompile_headers(${name} PRIVATE
      <gtest/gtest.h> <nlohmann/json.hpp> <QCoreApplication> <QDir> <QFile> <QJsonArray>
      <QJsonDocument> <QJsonObject> <QProcess> <QRegularExpression> <QString> <QTemporaryDir>)
  endif()
  if(ARG_WRAPPER)
    # Discovery and every test run go through the wrapper; it must be known before discovery.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${ARG_WRAPPER})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ENVIRONMENT "${ARG_ENV}")
endfunction()
