# GoogleTest from Debian's sources in /usr/src/googletest, built with our compiler for either
# backend, and a helper that registers one test executable per subsystem with ctest.
set(QVB_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(${QVB_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/_deps/googletest EXCLUDE_FROM_ALL SYSTEM)

include(GoogleTest)

# Where the shared ZIP corpus lives beside the checkout; tests skip when it is absent.
get_filename_component(QVB_SHARED_DIR ${CMAKE_SOURCE_DIR}/../shared ABSOLUTE)

# qvb_add_test(<name> SOURCES ... LIBS ...)
function(qvb_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} qvb_test_support GTest::gmock GTest::gtest_main qvb_options)
  # Discovery runs when ctest starts, so a build never needs Wine; the first Wine start of a
  # fresh prefix is slow, hence the generous timeout.
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 300
    PROPERTIES TIMEOUT 300
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
