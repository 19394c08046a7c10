# Shared helpers for the project's targets.

set(TORVANE_WARNINGS -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)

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

# torvane_warnings(<target>): the project's warning set.
function(torvane_warnings target)
  target_compile_options(${target} PRIVATE ${TORVANE_WARNINGS})
endfunction()

# torvane_add_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [TIMEOUT s])
# One GoogleTest executable registered with ctest under <name>. Widget tests run on the
# offscreen platform; every test gets its own temporary data folder through TORVANE_TEST_TMP.
function(torvane_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${T_LIBS})
  torvane_warnings(${name})
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TORVANE_TESTING=1;LC_ALL=C.UTF-8")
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
