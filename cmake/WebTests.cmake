# The core's own tests, and the web host's, compiled with emscripten and run under node (ctest
# uses the toolchain's node as the emulator), so that the core is seen to behave the same in
# WebAssembly (each test one file: node 20 cannot fetch a separate .wasm by path). GoogleTest is built from the sources that Debian's libgtest-dev ships. Left out:
# the tests that start host processes or threads or run on the host's real clock, which the
# page does not have.
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

set(ZANFLY_WEB_TEST_LINK_OPTIONS -fexceptions -sALLOW_MEMORY_GROWTH=1 -sTOTAL_STACK=1MB
                                 -sENVIRONMENT=node -sEXIT_RUNTIME=1 -sSINGLE_FILE=1)

# Tests that need what WebAssembly lacks: a second thread, and floating-point exception flags
# (WebAssembly arithmetic raises none, so a fault that the host's flags report is never seen).
set(_web_test_filter_machine
    "-CgaAdapter.SnapshotsTakenWhileTheMachineDrawsAreWholeEdits:Scheduler.*FromAnotherThread*:VirtualClock.WaitingForInputRunsTheWatchersOnceThenHoldsTimeUntilNotified:VirtualClock.AStopEndsAWaitForInput")
set(_web_test_filter_prank "-Faults/PrankArithmetic.AFaultIsSeenByTheNextCheckPending/Overflow*")
set(_web_test_filter_process
    "-ErrorReport.QueuedTonesSoundToTheEndBeforeTheReport:Cases/ErrorReport.*/OverflowInStep8:Cases/ErrorReport.*/PendingFaultOutranksTheServicesNumber")

function(zanfly_add_web_test name filter)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE zanfly_web_host gtest gmock gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    ZANFLY_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
    ZANFLY_BINARY_DIR="${PROJECT_BINARY_DIR}")
  target_link_options(${name} PRIVATE ${ZANFLY_WEB_TEST_LINK_OPTIONS})
  set_target_properties(${name} PROPERTIES SUFFIX ".js")
  if(filter)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 TEST_FILTER "${filter}"
                         PROPERTIES TIMEOUT 300)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
  endif()
endfunction()

set(_web_test_folders ${ZANFLY_CORE_FOLDERS} command host/web)
# Tests of host processes, threads and the real clock, which a page has none of.
set(_web_test_excluded
    sound/tone_output_real_time_test.cpp process/command_execution_test.cpp
    command/interpreter_process_test.cpp)
foreach(_folder IN LISTS _web_test_folders)
  file(GLOB _sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/${_folder}/*.cpp)
  foreach(_excluded IN LISTS _web_test_excluded)
    list(REMOVE_ITEM _sources ${CMAKE_CURRENT_SOURCE_DIR}/tests/${_excluded})
  endforeach()
  if(_sources)
    string(REPLACE "/" "_" _name "zanfly_web_test_${_folder}")
    string(REPLACE "/" "_" _key "${_folder}")
    zanfly_add_web_test(${_name} "${_web_test_filter_${_key}}" ${_sources})
  endif()
endforeach()
target_sources(zanfly_web_test_process PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/host/key_script/scripted_keys.cpp)
target_sources(zanfly_web_test_host_web PRIVATE ${ZANFLY_WEB_SOURCE}/private/memory_files.cpp)
