# zumova_test(<name> LABEL unit|integration|e2e SOURCES ... [LIBS ...] [TIMEOUT s] [TEST_BOUND s])
# One GoogleTest executable per area, registered with CTest under its label.
function(zumova_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT;TEST_BOUND" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "zumova_test(${name}): LABEL is required")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "GIGACAGE_ENABLED=0")
  # TEST_BOUND: seconds each single test may run before the program ends
  # there, naming it.
  if(T_TEST_BOUND)
    target_link_libraries(${name} PRIVATE zumova_test_time_bound)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT "ZUMOVA_TEST_BOUND_S=${T_TEST_BOUND}")
  endif()
  # End-to-end tests start whole browsers with their own processes; run them
  # one at a time so their waits never compete with each other for the CPU.
  if(T_LABEL STREQUAL "e2e")
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
endfunction()

# Collects the .cc files of a folder that are not tests.
function(zumova_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cc ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cc$")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()
