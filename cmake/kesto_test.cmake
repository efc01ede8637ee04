# kesto_add_test(NAME SOURCES a.cpp b.cpp LIBS lib... [QT]): one GoogleTest binary, discovered by CTest.
# QT links the test main that starts a QApplication on the offscreen platform.
function(kesto_add_test name)
  cmake_parse_arguments(ARG "QT" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_QT)
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} kesto_qt_test_main GTest::gtest GTest::gmock)
  else()
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  endif()
  target_compile_definitions(${name} PRIVATE
    KESTO_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    KESTO_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KESTO_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  # Discovered when CTest runs, so the listing sees the sanitizer settings of scripts/run-tests.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endfunction()

# kesto_add_folder_tests(LIBS lib... [QT] [EXTRA helper.cpp...]): every *_test.cpp of the calling folder
# becomes one test binary, named after the folder and the file; EXTRA sources are linked into each.
function(kesto_add_folder_tests)
  cmake_parse_arguments(ARG "QT" "" "LIBS;EXTRA" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    if(ARG_QT)
      kesto_add_test(${folder}_${name} SOURCES ${src} ${ARG_EXTRA} LIBS ${ARG_LIBS} QT)
    else()
      kesto_add_test(${folder}_${name} SOURCES ${src} ${ARG_EXTRA} LIBS ${ARG_LIBS})
    endif()
    target_compile_definitions(${folder}_${name} PRIVATE
      KESTO_CLI_PATH="$<TARGET_FILE:kesto-cli>" KESTO_GUI_PATH="$<TARGET_FILE:kesto>")
    add_dependencies(${folder}_${name} kesto-cli kesto)
  endforeach()
endfunction()
