# cmake -DROOT=<folder> -DNAMES=<test;...> -P MakeTestHomes.cmake
# Makes ROOT afresh with, for each test, the folders zumova_test_home points
# it at; the runtime folder is private (0700), as the user's own must be.
if(NOT ROOT)
  message(FATAL_ERROR "ROOT is required")
endif()
if(EXISTS "${ROOT}")
  # A test may have taken permissions away from folders of its own.
  execute_process(COMMAND chmod -R u+rwx "${ROOT}")
  file(REMOVE_RECURSE "${ROOT}")
endif()
foreach(name IN LISTS NAMES)
  set(home "${ROOT}/${name}")
  file(MAKE_DIRECTORY "${home}/home" "${home}/data" "${home}/config" "${home}/cache" "${home}/run")
  file(CHMOD "${home}" "${home}/run" DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
endforeach()
