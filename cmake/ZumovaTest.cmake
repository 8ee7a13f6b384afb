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
  zumova_test_home(${name})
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
    zumova_e2e_registered(${name})
  endif()
endfunction()

# Every test runs with a home of its own: HOME and the XDG data, config,
# cache and runtime folders name folders under the build tree that the
# fixture zumova_test_homes makes afresh for each run of ctest. Nothing a test
# or a program it starts writes goes to the user's own folders (the runtime
# folder with its locks, the engine's data and caches, the program's log).
# A test that needs other folders still sets them itself.
set(ZUMOVA_TEST_HOMES ${CMAKE_BINARY_DIR}/test_homes)
function(zumova_test_home name)
  set(home ${ZUMOVA_TEST_HOMES}/${name})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
               "HOME=${home}/home" "XDG_DATA_HOME=${home}/data" "XDG_CONFIG_HOME=${home}/config"
               "XDG_CACHE_HOME=${home}/cache" "XDG_RUNTIME_DIR=${home}/run")
  set_property(TEST ${name} APPEND PROPERTY FIXTURES_REQUIRED zumova_test_homes)
  set_property(GLOBAL APPEND PROPERTY ZUMOVA_TEST_HOME_NAMES ${name})
endfunction()
# Called once, after every test is registered.
function(zumova_test_homes_fixture)
  get_property(names GLOBAL PROPERTY ZUMOVA_TEST_HOME_NAMES)
  add_test(NAME zumova_test_homes
           COMMAND ${CMAKE_COMMAND} -DROOT=${ZUMOVA_TEST_HOMES} "-DNAMES=${names}"
                   -P ${CMAKE_SOURCE_DIR}/cmake/MakeTestHomes.cmake)
  set_tests_properties(zumova_test_homes PROPERTIES FIXTURES_SETUP zumova_test_homes
                       LABELS "unit;integration;e2e")
endfunction()

# In the sanitizer build, WebKit's web and network processes (not built with
# the sanitizers) load our sanitized renderer module only with the sanitizer's
# runtime loaded first. They inherit it from the program that starts them, so
# an end-to-end test preloads it into everything it starts. Its leak check
# stays off there: it would judge programs not built for it (Xvfb does not
# start under it); the unit run checks our code for leaks.
if(ZUMOVA_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE ZUMOVA_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT EXISTS "${ZUMOVA_ASAN_RUNTIME}")
    message(FATAL_ERROR "no sanitizer runtime found (${ZUMOVA_ASAN_RUNTIME})")
  endif()
endif()
# Every end-to-end program (with what it starts), so that a run of the e2e
# label alone builds only these: `cmake --build <dir> --target e2e_programs`.
add_custom_target(e2e_programs)
# For each e2e test, whether made by zumova_test or by hand.
function(zumova_e2e_registered name)
  add_dependencies(e2e_programs ${name})
  if(ZUMOVA_SANITIZE)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
                 "LD_PRELOAD=path_list_prepend:${ZUMOVA_ASAN_RUNTIME}"
                 "ASAN_OPTIONS=string_append::detect_leaks=0")
  endif()
endfunction()

# Collects the .cc files of a folder that are not tests.
function(zumova_sources out dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cc ${dir}/*.c)
  list(FILTER srcs EXCLUDE REGEX "_test\\.cc$")
  set(${out} ${srcs} PARENT_SCOPE)
endfunction()
