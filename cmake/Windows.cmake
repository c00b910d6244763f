# zanfly.exe, built by the `windows` preset with mingw-w64 (cmake/toolchains/): the core as it
# is, with a host for Windows beside the Linux one behind the same ports (front end, audio
# sink, clock, program loader). The host's portable parts (headless, the recording, the real
# clock, the key script, the synthesiser) are the Linux host's own sources; what touches the
# system is in src/host/windows/. Its tests run under Wine (scripts/wine-run, ctest's emulator
# for every Windows program).
# This libstdc++'s std::atomic wait and notify, which its semaphores use by default, can miss a
# wake-up on Windows and wait for ever (a thread test hangs in one run of a few under Wine); its
# semaphores are built on winpthreads' instead, in every source alike.
add_compile_definitions(_GLIBCXX_USE_POSIX_SEMAPHORE=1)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_SOURCE_DIR}/scripts/wine-run)
set(ZLIB_USE_STATIC_LIBS ON)  # zanfly.exe carries zlib: no DLL beside it
find_package(ZLIB REQUIRED)

set(_src ${CMAKE_CURRENT_SOURCE_DIR}/src)
# The shared host sources that build on Windows as they are (with the few POSIX file calls
# they make given by compat/posix_calls.hpp).
set(ZANFLY_SHARED_HOST_SOURCES
    ${_src}/host/clock/real_clock.cpp
    ${_src}/host/key_script/scripted_keys.cpp
    ${_src}/host/command_process/start_errors.cpp
    ${_src}/host/command_process/console_rules.cpp
    ${_src}/host/messages/user_messages.cpp
    ${_src}/host/last_screen.cpp
    ${_src}/host/audio/speaker_synthesiser.cpp
    ${_src}/host/audio/wav_writer.cpp
    ${_src}/host/headless/headless_front_end.cpp
    ${_src}/host/terminal/terminal_symbols.cpp
    ${_src}/host/terminal/private/terminal_canvas.cpp
    ${_src}/host/terminal/private/cell_classifier.cpp
    ${_src}/host/terminal/private/cell_symbols.cpp
    ${_src}/host/terminal/private/terminal_colors.cpp)
file(GLOB_RECURSE _recording_sources CONFIGURE_DEPENDS ${_src}/host/recording/*.cpp)
list(FILTER _recording_sources EXCLUDE REGEX "/video_module/|/png_writer\\.cpp$|/folder_files\\.cpp$")
list(APPEND ZANFLY_SHARED_HOST_SOURCES ${_recording_sources})
file(GLOB_RECURSE ZANFLY_WINDOWS_HOST_SOURCES CONFIGURE_DEPENDS ${_src}/host/windows/*.cpp)

add_library(zanfly_host STATIC ${ZANFLY_SHARED_HOST_SOURCES} ${ZANFLY_WINDOWS_HOST_SOURCES})
target_link_libraries(zanfly_host PUBLIC zanfly_core zanfly_cp437 ZLIB::ZLIB Threads::Threads gdi32
                      user32 winmm shell32)
target_compile_options(zanfly_host PRIVATE ${ZANFLY_STRICT_WARNINGS})
target_compile_definitions(zanfly_host PUBLIC UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN
                           _WIN32_WINNT=0x0A00)
set_property(SOURCE ${ZANFLY_SHARED_HOST_SOURCES} APPEND PROPERTY COMPILE_OPTIONS
             -include ${_src}/host/windows/compat/posix_calls.hpp)
set_property(SOURCE ${_src}/host/recording/private/video_file.cpp APPEND PROPERTY
             INCLUDE_DIRECTORIES ${_src}/host/windows/compat)

file(GLOB ZANFLY_APP_SOURCES CONFIGURE_DEPENDS ${_src}/app/*.cpp)
add_executable(zanfly ${ZANFLY_APP_SOURCES})
target_link_libraries(zanfly PRIVATE zanfly_host)
target_compile_options(zanfly PRIVATE ${ZANFLY_STRICT_WARNINGS})
target_compile_definitions(zanfly PRIVATE ZANFLY_VERSION="${PROJECT_VERSION}")
target_link_options(zanfly PRIVATE -s)  # no symbols: the shipped program stays small

# The zip to download (cpack -G ZIP in the build tree): zanfly-VERSION-win64.zip, a folder of
# that name holding zanfly.exe, the README as text and the licence. Nothing to install.
install(TARGETS zanfly RUNTIME DESTINATION .)
install(FILES README.md DESTINATION . RENAME README.txt)
install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME zanfly)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME zanfly-${PROJECT_VERSION}-win64)
include(CPack)

include(CTest)
if(BUILD_TESTING)
  include(cmake/WindowsTests.cmake)
endif()
