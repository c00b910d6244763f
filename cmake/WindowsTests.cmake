# The tests of the windows preset, run under Wine: the core's own tests, built for Windows.
# GoogleTest is built from the source that Debian's libgtest-dev ships (no Windows build of it
# is packaged).
set(ZANFLY_GTEST_SOURCE /usr/src/googletest)
if(NOT EXISTS ${ZANFLY_GTEST_SOURCE}/CMakeLists.txt)
  message(STATUS "GoogleTest's source (libgtest-dev) not found: the tests are not built")
  return()
endif()
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${ZANFLY_GTEST_SOURCE} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

# One test program per core folder, as on Linux; each links the core alone.
set(ZANFLY_CORE_TEST_FOLDERS prank display sound keyboard process machine)
foreach(_folder IN LISTS ZANFLY_CORE_TEST_FOLDERS)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${_folder}/*.cpp)
  set(_name zanfly_test_${_folder})
  add_executable(${_name} ${_sources})
  target_link_libraries(${_name} PRIVATE zanfly_core GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${_name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
  target_compile_definitions(${_name} PRIVATE
    ZANFLY_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests/${_folder}"
    ZANFLY_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${_name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 60)
endforeach()

# The Windows host's own tests: the program loader, the keys, the environment, the window (on
# an X display under Wine; without one its tests are skipped). The sleeper is a command that
# will not end, found beside the test program.
add_executable(zanfly_test_sleeper ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/fixtures/sleeper.cpp)
file(GLOB _windows_test_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/*.cpp)
add_executable(zanfly_test_windows ${_windows_test_sources})
target_link_libraries(zanfly_test_windows PRIVATE zanfly_host GTest::gtest GTest::gmock
                      GTest::gtest_main)
target_include_directories(zanfly_test_windows PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
add_dependencies(zanfly_test_windows zanfly_test_sleeper)
gtest_discover_tests(zanfly_test_windows DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 120)

# The zip to download holds zanfly.exe (no DLL beside it, at most 3 MB), the README and the
# licence.
add_test(NAME Package.WindowsZipHoldsTheProgramTheReadmeAndTheLicence
         COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/windows/zip_test.sh ${CMAKE_CURRENT_BINARY_DIR}
                 ${PROJECT_VERSION})
