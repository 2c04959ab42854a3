# zyn_add_test(<name> LABEL <folder> SOURCES ... [LIBS ...])
# One GoogleTest executable; every test in it carries the folder's label.
function(zyn_add_test name)
  cmake_parse_arguments(ARG "" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "zyn_add_test(${name}): LABEL is required")
  endif()
  find_package(GTest REQUIRED)
  include(GoogleTest)
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES LABELS ${ARG_LABEL} TIMEOUT 120)
endfunction()

# zyn_add_test_folder(<label> [LIBS ...] [OPTIONAL_LIBS ...])
# Every *_test.cpp of the calling folder in one executable <label>_tests,
# linked with LIBS and with those OPTIONAL_LIBS that exist as targets;
# ZYN_TEST_DATA names the folder, for fixture files.
function(zyn_add_test_folder label)
  cmake_parse_arguments(ARG "" "" "LIBS;OPTIONAL_LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  if(NOT sources)
    return()
  endif()
  set(libs ${ARG_LIBS})
  foreach(lib ${ARG_OPTIONAL_LIBS})
    if(TARGET ${lib})
      list(APPEND libs ${lib})
    endif()
  endforeach()
  zyn_add_test(${label}_tests LABEL ${label} SOURCES ${sources} LIBS ${libs})
  target_compile_definitions(${label}_tests PRIVATE ZYN_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}")
endfunction()
