# till_library(NAME <target> [DIR <folder>] [DEPS <targets>...])
# A static library of every .cpp/.h in DIR (default: the current folder, not recursing).
function(till_library)
  cmake_parse_arguments(A "" "NAME;DIR" "DEPS" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.h ${A_DIR}/*.qrc)
  if(NOT srcs)
    # An empty library would hide a folder that lost or never got its sources.
    message(FATAL_ERROR "till_library(${A_NAME}): no sources in ${A_DIR}")
  endif()
  add_library(${A_NAME} STATIC ${srcs})
  target_include_directories(${A_NAME} PUBLIC ${A_DIR})
  target_link_libraries(${A_NAME} PUBLIC ${A_DEPS})
  till_rescan_moc_on_new_files(${A_NAME} "${srcs}")
endfunction()

# AUTOMOC does not look at a header added to a globbed target after its first scan;
# when the list of sources changes, its output is dropped so that it scans again.
function(till_rescan_moc_on_new_files target srcs)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  set(old "")
  if(EXISTS ${list_file})
    file(READ ${list_file} old)
  endif()
  if(NOT old STREQUAL "${srcs}")
    file(WRITE ${list_file} "${srcs}")
    file(REMOVE_RECURSE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp
                        ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_autogen.dir/ParseCache.txt)
  endif()
endfunction()

# till_test(NAME <target> [PG] [DEPS <targets>...])
# A GoogleTest program of every .cpp in the current folder. Each test case is its own
# CTest test, so ctest -j runs them side by side. PG: the tests need the private
# PostgreSQL server of the pg fixture (they fail, not skip, when it did not start).
function(till_test)
  cmake_parse_arguments(A "PG" "NAME" "DEPS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_executable(${A_NAME} ${srcs})
  target_link_libraries(${A_NAME} PRIVATE testsupport ${A_DEPS})
  till_rescan_moc_on_new_files(${A_NAME} "${srcs}")
  # The environment (offscreen platform, stage folder, the pg fixture's file) is set by
  # the test main, so a test program run by hand behaves as under ctest.
  set(props TIMEOUT 300)
  if(A_PG)
    list(APPEND props FIXTURES_REQUIRED pg)
  endif()
  gtest_discover_tests(${A_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${props})
endfunction()
include(GoogleTest)

# Adds each listed folder. A listed folder without a CMakeLists.txt fails the configure, so a
# misspelt or lost folder is not silently left out; a new folder is added to the list when
# it lands.
function(till_subdirs)
  foreach(d ${ARGN})
    if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/CMakeLists.txt)
      message(FATAL_ERROR "till_subdirs: ${CMAKE_CURRENT_SOURCE_DIR}/${d} has no CMakeLists.txt")
    endif()
    add_subdirectory(${d})
  endforeach()
endfunction()
