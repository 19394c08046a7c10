# Shared helpers for the project's targets.

include(GenerateExportHeader)

set(TORVANE_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers -Wshadow
  -Wnon-virtual-dtor -Woverloaded-virtual)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND TORVANE_WARNINGS -Wduplicated-branches -Wduplicated-cond)
endif()

# torvane_component_wanted(<folder> <out-var>): whether TORVANE_COMPONENTS selects this folder.
function(torvane_component_wanted folder out)
  if(TORVANE_COMPONENTS STREQUAL "")
    set(${out} TRUE PARENT_SCOPE)
    return()
  endif()
  foreach(c IN LISTS TORVANE_COMPONENTS)
    if(folder STREQUAL c OR folder MATCHES "^${c}/")
      set(${out} TRUE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} FALSE PARENT_SCOPE)
endfunction()

# torvane_driver_code(<target>): code that only drives the program (tests, walkthroughs,
# galleries) is compiled without optimisation and with line tables only. Its cost is in the
# libraries it calls, which keep the build's own flags; this halves the build of a fresh tree.
function(torvane_driver_code target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-O0 -g1>)
endfunction()

# torvane_test_code(<target>): a test program is driver code, and its failures show the program's
# texts as text (app/testsupport/TestPrinting.h, put before each of its files).
function(torvane_test_code target)
  torvane_driver_code(${target})
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-include${PROJECT_SOURCE_DIR}/app/testsupport/TestPrinting.h>)
endfunction()

# torvane_warnings(<target>): the project's warning set.
function(torvane_warnings target)
  target_compile_options(${target} PRIVATE ${TORVANE_WARNINGS})
endfunction()

# torvane_hidden_visibility(<target>): a shared library exports only what its headers mark for
# export (its generated export header), so that no helper of one library binds to another's.
function(torvane_hidden_visibility target)
  set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# torvane_control_library(<name> EXPORT_HEADER <file> BASE_NAME <macro base> SOURCES ...
#                         INCLUDES ... LIBS ...)
# A shared control library <name> built from the object library <name>_objects (compiled once,
# hidden visibility). Its export header <file> (macro <BASE>_EXPORT) is generated into the build
# tree. The library's own tests link <name>_objects, so they reach its internals without exporting
# them; torvane_shared_from_objects links the same objects again with other linker options.
function(torvane_control_library name)
  cmake_parse_arguments(L "" "EXPORT_HEADER;BASE_NAME" "SOURCES;INCLUDES;LIBS" ${ARGN})
  add_library(${name}_objects OBJECT ${L_SOURCES})
  generate_export_header(${name}_objects BASE_NAME ${L_BASE_NAME}
    EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/export/${L_EXPORT_HEADER})
  set(includes ${L_INCLUDES} ${CMAKE_CURRENT_BINARY_DIR}/export)
  target_include_directories(${name}_objects PUBLIC ${includes})
  target_link_libraries(${name}_objects PUBLIC ${L_LIBS})
  set_target_properties(${name}_objects PROPERTIES AUTOMOC ON AUTORCC ON
    TORVANE_INCLUDES "${includes}" TORVANE_LIBS "${L_LIBS}")
  torvane_hidden_visibility(${name}_objects)
  torvane_warnings(${name}_objects)
  torvane_shared_from_objects(${name} ${name}_objects)
endfunction()

# torvane_shared_from_objects(<name> <objects> [LINK_OPTIONS ...]): a shared library of the objects
# of the control library's <objects>, with the same usage requirements.
function(torvane_shared_from_objects name objects)
  cmake_parse_arguments(S "" "" "LINK_OPTIONS" ${ARGN})
  add_library(${name} SHARED $<TARGET_OBJECTS:${objects}>)
  get_target_property(includes ${objects} TORVANE_INCLUDES)
  get_target_property(libs ${objects} TORVANE_LIBS)
  target_include_directories(${name} PUBLIC ${includes})
  target_link_libraries(${name} PUBLIC ${libs})
  if(S_LINK_OPTIONS)
    target_link_options(${name} PRIVATE ${S_LINK_OPTIONS})
  endif()
endfunction()

set(TORVANE_CMAKE_DIR ${CMAKE_CURRENT_LIST_DIR})

# torvane_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s] [PARTS part=filter ...])
# One GoogleTest executable registered with ctest under <name>, or, with PARTS, under <name>_<part>
# for each part, each running the tests its GoogleTest filter names (a program whose tests together
# take minutes under the sanitizers runs in parts side by side; the last part is best the rest,
# "*-<the others' filters>", so that no test is left out). Widget tests run on the
# offscreen platform, on one screen of 1024 x 768 (the screen the program is made for: a window
# larger than its screen is made to fit it); every test gets its own temporary data folder through
# TORVANE_TEST_TMP. A run whose tests skipped (a program the machine lacks) is reported by ctest as
# skipped, not passed (scripts/run-gtest).
function(torvane_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS;PARTS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  torvane_warnings(${name})
  torvane_test_code(${name})
  set_property(GLOBAL APPEND PROPERTY TORVANE_TESTS ${name})
  set(registered)
  if(T_PARTS)
    foreach(part IN LISTS T_PARTS)
      string(FIND "${part}" "=" at)
      string(SUBSTRING "${part}" 0 ${at} suffix)
      math(EXPR at "${at} + 1")
      string(SUBSTRING "${part}" ${at} -1 filter)
      add_test(NAME ${name}_${suffix}
        COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-gtest $<TARGET_FILE:${name}> --gtest_filter=${filter})
      list(APPEND registered ${name}_${suffix})
    endforeach()
  else()
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-gtest $<TARGET_FILE:${name}>)
    set(registered ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(TORVANE_SANITIZE)
    # The checked builds run many times slower; the limit is there to end a hang, not to time work.
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  set(environment
    "QT_QPA_PLATFORM=offscreen:configfile=${TORVANE_CMAKE_DIR}/offscreen-screen.json;TORVANE_TESTING=1;LC_ALL=C.UTF-8"
    "TORVANE_TEST_LIMIT=${T_TIMEOUT}")
  if(TORVANE_SANITIZE AND NOT "imaging" IN_LIST T_LABELS)
    # Qt's plugin and font machinery keeps allocations for the process's life.
    list(APPEND environment "ASAN_OPTIONS=detect_leaks=0")
  endif()
  # The limit counts the machine's time the run had a fair share of (scripts/run-gtest), so that a
  # loaded machine does not end a run that is working; ctest's own limit is only a last resort.
  math(EXPR backstop "${T_TIMEOUT} * 10")
  set_tests_properties(${registered} PROPERTIES
    TIMEOUT ${backstop}
    LABELS "${T_LABELS}"
    ENVIRONMENT "${environment}"
    SKIP_RETURN_CODE 77)
endfunction()

# torvane_add_missing_test(<name> <what is missing> [LABELS ...]): a test that fails, saying what
# the machine lacks. Registered in place of a test whose tools scripts/setup installs: a machine
# without them has not been set up, and its tests must not pass unseen.
function(torvane_add_missing_test name missing)
  cmake_parse_arguments(M "" "" "LABELS" ${ARGN})
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} "-DMISSING=${missing}" -P ${TORVANE_CMAKE_DIR}/MissingForTest.cmake)
  set_tests_properties(${name} PROPERTIES LABELS "${M_LABELS}")
endfunction()

# torvane_add_x_test(<target> [NAME test] [TRAY] [SIZE WxH] [TIMEOUT s] [LABELS ...] [ARGS ...])
# Registers the test executable <target> to run on a virtual X display of its own with a real
# window manager (scripts/x-session), on Qt's xcb platform: for what only a desktop shows (window
# frames and close boxes, focus, the tray, real pointer and key events through XTest). A run whose
# tests skipped (no X server or test extension reached) is reported by ctest as skipped, not
# passed; where xvfb-run, openbox or the tray is missing, a test of that name fails and says so.
# The test is named after its target unless NAME gives another name (one program run on two
# desktops, with a tray and without, or its tests parted into runs of their own by ARGS, the
# program's arguments: a GoogleTest filter).
function(torvane_add_x_test target)
  cmake_parse_arguments(X "TRAY" "NAME;SIZE;TIMEOUT" "LABELS;ARGS" ${ARGN})
  if(NOT X_NAME)
    set(X_NAME ${target})
  endif()
  find_program(TORVANE_XVFB_RUN xvfb-run)
  find_program(TORVANE_OPENBOX openbox)
  set(missing)
  if(NOT TORVANE_XVFB_RUN)
    list(APPEND missing xvfb-run)
  endif()
  if(NOT TORVANE_OPENBOX)
    list(APPEND missing openbox)
  endif()
  if(X_TRAY)
    find_program(TORVANE_TRAYER trayer)
    if(NOT TORVANE_TRAYER)
      list(APPEND missing trayer)
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY TORVANE_TESTS ${target})
  torvane_test_code(${target})
  if(missing)
    string(REPLACE ";" ", " missing "${missing}")
    torvane_add_missing_test(${X_NAME} "${missing}" LABELS "${X_LABELS};x")
    return()
  endif()
  if(NOT X_SIZE)
    set(X_SIZE 1280x1024)
  endif()
  if(NOT X_TIMEOUT)
    set(X_TIMEOUT 300)
  endif()
  set(session ${PROJECT_SOURCE_DIR}/scripts/x-test --size ${X_SIZE})
  if(X_TRAY)
    list(APPEND session --tray)
  endif()
  add_test(NAME ${X_NAME} COMMAND ${session} -- $<TARGET_FILE:${target}> ${X_ARGS})
  set(environment "QT_QPA_PLATFORM=xcb;TORVANE_TESTING=1;LC_ALL=C.UTF-8;TORVANE_TEST_LIMIT=${X_TIMEOUT}")
  if(TORVANE_SANITIZE)
    # The X and D-Bus client libraries keep allocations for the process's life.
    list(APPEND environment "ASAN_OPTIONS=detect_leaks=0")
  endif()
  # Each run has a display of its own (xvfb-run -a), so these tests may run beside each other. All
  # of them also carry the label x: ctest -L x runs the desktop's tests alone.
  math(EXPR backstop "${X_TIMEOUT} * 10")
  set_tests_properties(${X_NAME} PROPERTIES TIMEOUT ${backstop} LABELS "${X_LABELS};x"
    ENVIRONMENT "${environment}" SKIP_RETURN_CODE 77)
endfunction()

# torvane_add_benchmark(<name> SOURCES ... [LIBS ...]): a Google Benchmark executable (not a test).
function(torvane_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT TORVANE_BENCHMARKS)
    return()
  endif()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
  torvane_warnings(${name})
endfunction()

# torvane_window_module(<target> <function>): <target> is a module of the program whose windows
# and commands register with app::Modules in `void app::<function>()`. The program calls every
# registered function at start (see the generated torvane_modules library).
function(torvane_window_module target function)
  set_property(GLOBAL APPEND PROPERTY TORVANE_WINDOW_MODULES "${target}:${function}")
endfunction()

# torvane_generate_modules(): the library torvane_modules whose app::registerModules() calls the
# registration of every module declared with torvane_window_module.
function(torvane_generate_modules)
  get_property(modules GLOBAL PROPERTY TORVANE_WINDOW_MODULES)
  set(declarations "")
  set(calls "")
  set(targets "")
  foreach(entry IN LISTS modules)
    string(REPLACE ":" ";" parts "${entry}")
    list(GET parts 0 target)
    list(GET parts 1 function)
    string(APPEND declarations "void ${function}();\n")
    string(APPEND calls "    ${function}();\n")
    list(APPEND targets ${target})
  endforeach()
  set(source "${CMAKE_BINARY_DIR}/generated/registerModules.cpp")
  file(CONFIGURE OUTPUT "${source}" CONTENT
"// Generated by the build: the registration of every module of the program.
#include \"forms/Modules.h\"

namespace app {
@declarations@
void registerModules() {
@calls@}
} // namespace app
" @ONLY)
  add_library(torvane_modules STATIC "${source}")
  target_link_libraries(torvane_modules PUBLIC torvane_forms ${targets})
endfunction()
