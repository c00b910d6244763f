# zanfly-command, the DOS command interpreter that zanfly runs through COMSPEC, built beside
# zanfly. Its commands live in a small library so that tests can call them directly; the
# program adds main() and the drive-table link (the library the host also stands on, for the
# parent's end).
file(GLOB ZANFLY_COMMAND_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/command/*.cpp)
list(FILTER ZANFLY_COMMAND_SOURCES EXCLUDE REGEX "/main\\.cpp$")
add_library(zanfly_command_lib STATIC ${ZANFLY_COMMAND_SOURCES})
target_link_libraries(zanfly_command_lib PUBLIC zanfly_core zanfly_cp437)
target_compile_options(zanfly_command_lib PRIVATE ${ZANFLY_STRICT_WARNINGS})

add_executable(zanfly-command ${CMAKE_CURRENT_SOURCE_DIR}/src/command/main.cpp)
target_link_libraries(zanfly-command PRIVATE zanfly_command_lib zanfly_dos_link)
target_compile_options(zanfly-command PRIVATE ${ZANFLY_STRICT_WARNINGS})
