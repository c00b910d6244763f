# zanfly-command, the DOS command interpreter that zanfly runs through COMSPEC, built beside
# zanfly: its commands' library (zanfly_command_lib, CMakeLists.txt), main() and the
# drive-table link (the library the host also stands on, for the parent's end).

add_executable(zanfly-command ${CMAKE_CURRENT_SOURCE_DIR}/src/command/main.cpp)
target_link_libraries(zanfly-command PRIVATE zanfly_command_lib zanfly_dos_link)
target_compile_options(zanfly-command PRIVATE ${ZANFLY_STRICT_WARNINGS})
