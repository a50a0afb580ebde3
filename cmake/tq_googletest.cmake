# GoogleTest, for the test programs of tests/ and fuzz/.
# Cross builds have no GoogleTest for their target: they build it from the
# sources that Debian's googletest package installs.
option(TQ_GTEST_FROM_SOURCE "Build GoogleTest from its sources instead of finding it" OFF)
set(TQ_GTEST_SOURCE_DIR /usr/src/googletest/googletest CACHE PATH "GoogleTest's sources")
if(TQ_GTEST_FROM_SOURCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${TQ_GTEST_SOURCE_DIR} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  # Its own sources are not held to this project's warning flags.
  set_target_properties(gtest gtest_main PROPERTIES COMPILE_OPTIONS "")
  # (the sources define GTest::gtest and GTest::gtest_main themselves)
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)
