# The web edition, built by the `web` preset with emscripten's toolchain: the core, the bundled
# interpreter's commands and the web front end become one WebAssembly module with its script
# (zanfly_web.js, zanfly_web.wasm), which the page packer turns into web/zanfly.html (one file,
# everything inside) and web/site/ (the same as separate files for a static host). No emscripten
# port is used: nothing is downloaded at build time.
set(ZANFLY_WEB_SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/host/web)

file(GLOB ZANFLY_WEB_HOST_SOURCES CONFIGURE_DEPENDS ${ZANFLY_WEB_SOURCE}/*.cpp)
list(FILTER ZANFLY_WEB_HOST_SOURCES EXCLUDE REGEX "/page_exports\\.cpp$")
add_library(zanfly_web_host STATIC ${ZANFLY_WEB_HOST_SOURCES} ${ZANFLY_WEB_SOURCE}/private/dom_keys.cpp
            ${ZANFLY_WEB_SOURCE}/private/page_picture.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/src/host/audio/speaker_synthesiser.cpp
            ${CMAKE_CURRENT_SOURCE_DIR}/src/host/command_process/start_errors.cpp)
target_link_libraries(zanfly_web_host PUBLIC zanfly_command_lib zanfly_core)
target_compile_options(zanfly_web_host PRIVATE ${ZANFLY_STRICT_WARNINGS})

# The machine's waits sleep through Asyncify. Only the functions that can be on the stack while
# the machine sleeps (asyncify_only.txt: the process, the program's steps, the services that
# wait, the clock and the loader) are instrumented, which keeps the module about as small as it
# is without Asyncify; the exceptions' invoke wrappers unwind with them.
set(ZANFLY_WEB_LINK_OPTIONS
    -Oz
    -flto
    -fexceptions
    -sMALLOC=emmalloc
    -sFILESYSTEM=0
    -sASYNCIFY=1
    "-sASYNCIFY_IMPORTS=['zanfly_web_sleep']"
    -sASYNCIFY_ONLY=@${ZANFLY_WEB_SOURCE}/asyncify_only.txt
    -sMODULARIZE=1
    -sEXPORT_NAME=createZanfly
    -sENVIRONMENT=web
    -sALLOW_MEMORY_GROWTH=1
    -sINITIAL_MEMORY=16MB
    -sTOTAL_STACK=1MB
    "-sEXPORTED_RUNTIME_METHODS=['ccall']"
    -sINCOMING_MODULE_JS_API=['wasmBinary','print','printErr','locateFile']
    --js-library ${ZANFLY_WEB_SOURCE}/library_zanfly.js)

# The in-memory drive's directory functions stand in for the runtime's file system, in the page
# alone (tests that make real directories keep the runtime's).
add_executable(zanfly_web ${ZANFLY_WEB_SOURCE}/page_exports.cpp
                          ${ZANFLY_WEB_SOURCE}/private/memory_files.cpp)
target_link_libraries(zanfly_web PRIVATE zanfly_web_host)
target_compile_options(zanfly_web PRIVATE ${ZANFLY_STRICT_WARNINGS})
target_link_options(zanfly_web PRIVATE ${ZANFLY_WEB_LINK_OPTIONS} --no-entry)
set_target_properties(zanfly_web PROPERTIES SUFFIX ".js" LINK_DEPENDS
                      "${ZANFLY_WEB_SOURCE}/library_zanfly.js;${ZANFLY_WEB_SOURCE}/asyncify_only.txt")

# The audio worklet's synthesiser: the native speaker synthesiser and the forecast's replay as a
# second, small module of its own (no runtime script, no imports), which the worklet
# instantiates in the audio thread.
add_executable(zanfly_speaker ${ZANFLY_WEB_SOURCE}/worklet/speaker_exports.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/src/host/audio/speaker_synthesiser.cpp
               ${CMAKE_CURRENT_SOURCE_DIR}/src/machine/speaker_forecast.cpp)
target_include_directories(zanfly_speaker PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
target_compile_options(zanfly_speaker PRIVATE -fno-exceptions -Oz)
target_link_options(zanfly_speaker PRIVATE -Oz -flto -fno-exceptions -sSTANDALONE_WASM=1 --no-entry
                    -sMALLOC=emmalloc -sFILESYSTEM=0 -sINITIAL_MEMORY=256KB -sTOTAL_STACK=32KB
                    -sALLOW_MEMORY_GROWTH=0)
set_target_properties(zanfly_speaker PROPERTIES SUFFIX ".wasm")

# The page: the module, the page's script, the worklet and the shell packed together.
set(ZANFLY_PAGE_DIR ${ZANFLY_WEB_SOURCE}/page)
file(GLOB ZANFLY_PAGE_FILES CONFIGURE_DEPENDS ${ZANFLY_PAGE_DIR}/*)
add_custom_command(
  OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/web/zanfly.html
  COMMAND node ${ZANFLY_PAGE_DIR}/pack.mjs $<TARGET_FILE_DIR:zanfly_web>/zanfly_web.js
          $<TARGET_FILE_DIR:zanfly_web>/zanfly_web.wasm $<TARGET_FILE:zanfly_speaker>
          ${CMAKE_CURRENT_BINARY_DIR}/web
  DEPENDS zanfly_web zanfly_speaker ${ZANFLY_PAGE_FILES}
  COMMENT "Packing web/zanfly.html and web/site/"
  VERBATIM)
add_custom_target(zanfly_page ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/web/zanfly.html)

include(CTest)
if(BUILD_TESTING)
  include(cmake/WebTests.cmake)
endif()
