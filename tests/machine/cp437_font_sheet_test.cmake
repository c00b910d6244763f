# Runs the font sheet generator (cmake/cp437_font_data.cmake) on small sheets made here and checks
# what it makes of them. Run as
#   cmake -DGENERATOR=<cp437_font_data.cmake> -DWORK_DIR=<scratch dir> -DCASE=<case> -P <this file>
# CASE good: a well-formed sheet gives 256 x 8 row bytes, leftmost pixel in bit 7.
# CASE malformed: each broken sheet stops the generator with a message naming the line.
cmake_policy(VERSION 3.25)
file(MAKE_DIRECTORY "${WORK_DIR}")

# A blank sheet with code 0x41 drawn as a known pattern. Code N's header is on line 10 N + 1, its
# rows on the 8 lines after, its blank line on line 10 N + 10.
function(make_sheet out_var)
  set(_text "")
  foreach(_code RANGE 0 255)
    math(EXPR _code_hex "${_code}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${_code_hex}" 2 -1 _digits)
    string(LENGTH "${_digits}" _length)
    if(_length EQUAL 1)
      set(_digits "0${_digits}")
    endif()
    string(TOUPPER "${_digits}" _digits)
    if(_code EQUAL 65)
      string(APPEND _text "code 0x${_digits} A\n#.......\n.#......\n..#.....\n...#....\n"
                          "....#...\n.....#..\n......#.\n......##\n\n")
    else()
      string(APPEND _text "code 0x${_digits}\n........\n........\n........\n........\n"
                          "........\n........\n........\n........\n\n")
    endif()
  endforeach()
  set(${out_var} "${_text}" PARENT_SCOPE)
endfunction()

function(run_generator text out_result out_message)
  file(WRITE "${WORK_DIR}/sheet.txt" "${text}")
  file(REMOVE "${WORK_DIR}/table.inc")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DSHEET=${WORK_DIR}/sheet.txt -DOUTPUT=${WORK_DIR}/table.inc
            -P ${GENERATOR}
    RESULT_VARIABLE _result ERROR_VARIABLE _error OUTPUT_QUIET)
  string(REGEX REPLACE "[ \n]+" " " _error "${_error}")
  set(${out_result} "${_result}" PARENT_SCOPE)
  set(${out_message} "${_error}" PARENT_SCOPE)
endfunction()

make_sheet(_good)

if(CASE STREQUAL "good")
  run_generator("${_good}" _result _message)
  if(NOT _result EQUAL 0)
    message(FATAL_ERROR "a good sheet was refused: ${_message}")
  endif()
  file(READ "${WORK_DIR}/table.inc" _table)
  string(REGEX MATCHALL "0x[0-9A-F][0-9A-F]," _bytes "${_table}")
  list(LENGTH _bytes _count)
  if(NOT _count EQUAL 2048)
    message(FATAL_ERROR "the table holds ${_count} bytes, not 2048")
  endif()
  # The glyph of code 0x41 starts at byte 65 x 8.
  list(SUBLIST _bytes 520 8 _glyph)
  string(JOIN " " _glyph ${_glyph})
  if(NOT _glyph STREQUAL "0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x03,")
    message(FATAL_ERROR "code 0x41 became ${_glyph}")
  endif()
elseif(CASE STREQUAL "malformed")
  # Each case: a replacement of the text of the good sheet, and the message it must give.
  set(_cases
      "code 0x01\n........\n|code 0x01\n.......\n|sheet.txt:12: row 1 of code 0x01 is 7 characters wide, not 8"
      "code 0x01\n........\n|code 0x01\n.....x..\n|sheet.txt:12: row 1 of code 0x01 has \"x\" in column 6"
      "code 0x01\n........\n|code 0x01\n.....:..\n|sheet.txt:12: row 1 of code 0x01 has \":\" in column 6"
      "code 0x02\n|code 0x03\n|sheet.txt:21: code 0x03 where code 0x02 is missing"
      "code 0x02\n|code 0x2\n|sheet.txt:21: expected the header \"code 0x02\", found \"code 0x2\""
      "........\n\ncode 0x01\n|........\nstray\ncode 0x01\n|sheet.txt:10: expected a blank line after the 8 rows of code 0x00"
      "code 0xFF\n|code 0xFE\n|sheet.txt:2551: code 0xFE where code 0xFF is missing")
  foreach(_case IN LISTS _cases)
    string(REPLACE "|" ";" _parts "${_case}")
    list(GET _parts 0 _from)
    list(GET _parts 1 _to)
    list(GET _parts 2 _expected)
    string(FIND "${_good}" "${_from}" _at)
    string(LENGTH "${_from}" _from_length)
    string(SUBSTRING "${_good}" 0 ${_at} _before)
    math(EXPR _after_at "${_at} + ${_from_length}")
    string(SUBSTRING "${_good}" ${_after_at} -1 _after)
    run_generator("${_before}${_to}${_after}" _result _message)
    string(FIND "${_message}" "${_expected}" _found)
    if(_result EQUAL 0 OR _found EQUAL -1 OR EXISTS "${WORK_DIR}/table.inc")
      message(FATAL_ERROR "wanted a failure saying \"${_expected}\", got ${_result}: ${_message}")
    endif()
  endforeach()
  # A sheet that stops early.
  string(FIND "${_good}" "code 0x80" _at)
  string(SUBSTRING "${_good}" 0 ${_at} _short)
  run_generator("${_short}" _result _message)
  string(FIND "${_message}" "the sheet ends before code 0x80" _found)
  if(_result EQUAL 0 OR _found EQUAL -1)
    message(FATAL_ERROR "a sheet ending at code 0x7F gave ${_result}: ${_message}")
  endif()
else()
  message(FATAL_ERROR "unknown CASE \"${CASE}\"")
endif()
