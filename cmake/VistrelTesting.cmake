# vistrel_add_test(<name> LABEL <label> [QT_GUI] [SERIAL] SOURCES ... [LIBS ...])
# One GoogleTest executable per module. The main() comes from tests/support:
# it sets the process locale from the environment (so the suite's run under a
# German locale catches locale-dependent number formatting) and, with QT_GUI,
# creates a QApplication (offscreen unless QT_QPA_PLATFORM says otherwise). SERIAL runs each of
# the executable's tests alone: for real-time recordings, which a loaded machine would distort.

# Each test file parses its module's headers and GoogleTest, most of its compile time; in batches of
# four files that happens once per batch, which takes about 40 % off a cold build of the tests.
# An edited test file then recompiles its whole batch: -DVISTREL_TEST_BATCHES=OFF while writing tests.
# Helpers in anonymous namespaces need names unique within their test program; shared ones belong in
# the module's test support header. -DVISTREL_TEST_BATCH_SIZE=0 compiles each test program as one
# single batch, which every test program must compile and pass as: the check for those names.
option(VISTREL_TEST_BATCHES "Compile each test program's files in batches of four" ON)
set(VISTREL_TEST_BATCH_SIZE 4 CACHE STRING "Files in each batch of a test program (0: the whole program in one)")
function(vistrel_batch_test_files target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${VISTREL_TEST_BATCHES}
                                             UNITY_BUILD_BATCH_SIZE ${VISTREL_TEST_BATCH_SIZE})
endfunction()

function(vistrel_add_test name)
  cmake_parse_arguments(T "QT_GUI;SERIAL" "LABEL" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  vistrel_batch_test_files(${name})
  if(T_QT_GUI)
    target_link_libraries(${name} PRIVATE vistrel_test_main_qt)
  else()
    target_link_libraries(${name} PRIVATE vistrel_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} vistrel_test_support GTest::gtest GTest::gmock)
  set(serial FALSE)
  if(T_SERIAL)
    set(serial TRUE)
  endif()
  gtest_discover_tests(${name}
    TEST_PREFIX "${T_LABEL}."
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT 600 RUN_SERIAL ${serial})
endfunction()

# vistrel_add_benchmark(<name> SOURCES ... [LIBS ...]): built with the project, never run by the tests.
function(vistrel_add_benchmark name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
endfunction()
