# kesto_add_test(NAME [QT] [LIBS lib...] [RUNS program...] [SOURCES helper.cpp...]): the GoogleTest
# binary FOLDER_NAME built from NAME.cpp of the calling test folder (and SOURCES), discovered by CTest.
# QT links the test main that starts a QApplication on the offscreen platform. RUNS names the programs
# the test starts (kesto-cli, kesto, kesto-make-examples): they are built first and their paths given as
# KESTO_CLI_PATH, KESTO_GUI_PATH and KESTO_MAKE_EXAMPLES_PATH; a test that runs none of them does not
# wait for them, so it rebuilds without relinking the programs.
function(kesto_add_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS;RUNS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(target ${folder}_${name})
  add_executable(${target} ${name}.cpp ${ARG_SOURCES})
  if(ARG_QT)
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} kesto_qt_test_main GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_compile_definitions(${target} PRIVATE
    KESTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KESTO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  # Test helpers are included as "support/...", "index/index_test_support.h" and so on; the headers of
  # src/ come from the libraries linked.
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  foreach(program IN LISTS ARG_RUNS)
    if(program STREQUAL "kesto-cli")
      target_compile_definitions(${target} PRIVATE KESTO_CLI_PATH="$<TARGET_FILE:kesto-cli>")
    elseif(program STREQUAL "kesto")
      target_compile_definitions(${target} PRIVATE KESTO_GUI_PATH="$<TARGET_FILE:kesto>")
    elseif(program STREQUAL "kesto-make-examples")
      target_compile_definitions(${target} PRIVATE KESTO_MAKE_EXAMPLES_PATH="$<TARGET_FILE:kesto-make-examples>")
    else()
      message(FATAL_ERROR "kesto_add_test(${name} ...): RUNS knows kesto-cli, kesto and kesto-make-examples, not ${program}")
    endif()
    add_dependencies(${target} ${program})
  endforeach()
  # Discovered when CTest runs, so the listing sees the sanitizer settings of scripts/run-tests.
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()
