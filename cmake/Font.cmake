# Turns the hand-drawn 8 x 8 code page 437 glyph sheet (src/machine/font/cp437_8x8.txt) into
# generated/cp437_font_data.inc, a comma-separated list of 256 x 8 row bytes, before the core is
# compiled. The sheet is checked on the way; a malformed sheet stops the build with a message that
# names the offending line.
set(ZANFLY_FONT_SHEET ${CMAKE_CURRENT_SOURCE_DIR}/src/machine/font/cp437_8x8.txt)
set(ZANFLY_FONT_DATA ${CMAKE_CURRENT_BINARY_DIR}/generated/cp437_font_data.inc)
set(ZANFLY_FONT_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/cp437_font_data.cmake)

add_custom_command(
  OUTPUT ${ZANFLY_FONT_DATA}
  COMMAND ${CMAKE_COMMAND} -DSHEET=${ZANFLY_FONT_SHEET} -DOUTPUT=${ZANFLY_FONT_DATA}
          -P ${ZANFLY_FONT_SCRIPT}
  DEPENDS ${ZANFLY_FONT_SHEET} ${ZANFLY_FONT_SCRIPT}
  COMMENT "Generating the code page 437 font table from cp437_8x8.txt"
  VERBATIM)
add_custom_target(zanfly_font_data DEPENDS ${ZANFLY_FONT_DATA})
add_dependencies(zanfly_generated zanfly_font_data)

# The generator's own rules, tried on small sheets made by the test script.
foreach(_case good malformed)
  add_test(NAME Cp437FontSheet.${_case}
           COMMAND ${CMAKE_COMMAND} -DGENERATOR=${ZANFLY_FONT_SCRIPT}
                   -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/font_sheet_test/${_case} -DCASE=${_case}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/tests/machine/cp437_font_sheet_test.cmake)
endforeach()
