# Reads the glyph sheet and writes the font table initializer. Run as
#   cmake -DSHEET=<cp437_8x8.txt> -DOUTPUT=<cp437_font_data.inc> -P cp437_font_data.cmake
#
# The sheet holds the codes 0x00 to 0xFF in order. Each glyph is a header line "code 0xNN",
# optionally followed by a space and a short name, then 8 rows of exactly 8 characters ('#' a set
# pixel, '.' a clear one, leftmost pixel first), then a blank line (or the end of the file).
# Blank lines and lines starting with "//" may stand between glyphs. Anything else stops the run
# with a message naming the line; the output is only written when the whole sheet is good.
cmake_policy(VERSION 3.25)
if(NOT DEFINED SHEET OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "cp437_font_data.cmake needs -DSHEET=<sheet> and -DOUTPUT=<table>")
endif()
if(NOT EXISTS "${SHEET}")
  message(FATAL_ERROR "font sheet ${SHEET} does not exist")
endif()

file(READ "${SHEET}" _text)
# List syntax would eat backslashes, semicolons and brackets, so each is carried as a control
# character that cannot be in a good sheet, and named again in an error message.
string(ASCII 1 _backslash_stand_in)
string(ASCII 2 _semicolon_stand_in)
string(ASCII 3 _open_stand_in)
string(ASCII 4 _close_stand_in)
string(REPLACE "\\" "${_backslash_stand_in}" _text "${_text}")
string(REPLACE ";" "${_semicolon_stand_in}" _text "${_text}")
string(REPLACE "[" "${_open_stand_in}" _text "${_text}")
string(REPLACE "]" "${_close_stand_in}" _text "${_text}")
string(REPLACE "\r" "" _text "${_text}")
string(REPLACE "\n" ";" _lines "${_text}")

function(sheet_error line_number)
  string(CONCAT _what ${ARGN})
  string(REPLACE "${_backslash_stand_in}" "\\" _what "${_what}")
  string(REPLACE "${_semicolon_stand_in}" ";" _what "${_what}")
  string(REPLACE "${_open_stand_in}" "[" _what "${_what}")
  string(REPLACE "${_close_stand_in}" "]" _what "${_what}")
  message(FATAL_ERROR "${SHEET}:${line_number}: ${_what}")
endfunction()

# Upper-case hex digits of value, at least two.
function(hex2 value out_var)
  math(EXPR _hex "${value}" OUTPUT_FORMAT HEXADECIMAL)
  string(SUBSTRING "${_hex}" 2 -1 _digits)
  string(TOUPPER "${_digits}" _digits)
  string(LENGTH "${_digits}" _length)
  if(_length LESS 2)
    set(_digits "0${_digits}")
  endif()
  set(${out_var} "${_digits}" PARENT_SCOPE)
endfunction()

set(_expected 0)       # the code whose header comes next
set(_row -1)           # -1: between glyphs; 0..7: the row expected next; 8: blank line expected
set(_line_number 0)
set(_table "")
foreach(_line IN LISTS _lines)
  math(EXPR _line_number "${_line_number} + 1")
  hex2(${_expected} _code_hex)
  if(_row EQUAL -1)
    if(_line STREQUAL "" OR _line MATCHES "^//")
      continue()
    endif()
    if(NOT _line MATCHES "^code 0x([0-9A-Fa-f][0-9A-Fa-f])( .*)?$")
      sheet_error(${_line_number} "expected the header \"code 0x${_code_hex}\", found \"${_line}\"")
    endif()
    string(TOUPPER "${CMAKE_MATCH_1}" _found_hex)
    if(_expected GREATER 255)
      sheet_error(${_line_number} "code 0x${_found_hex} after the last code 0xFF")
    endif()
    if(NOT _found_hex STREQUAL _code_hex)
      sheet_error(${_line_number} "code 0x${_found_hex} where code 0x${_code_hex} is missing")
    endif()
    string(APPEND _table "  ")
    set(_row 0)
  elseif(_row LESS 8)
    string(LENGTH "${_line}" _width)
    math(EXPR _row_shown "${_row} + 1")
    if(NOT _width EQUAL 8)
      sheet_error(${_line_number}
                  "row ${_row_shown} of code 0x${_code_hex} is ${_width} characters wide, not 8")
    endif()
    set(_byte 0)
    foreach(_column RANGE 0 7)
      string(SUBSTRING "${_line}" ${_column} 1 _pixel)
      if(_pixel STREQUAL "#")
        math(EXPR _byte "${_byte} | (128 >> ${_column})")
      elseif(NOT _pixel STREQUAL ".")
        math(EXPR _column_shown "${_column} + 1")
        sheet_error(${_line_number} "row ${_row_shown} of code 0x${_code_hex} has \"${_pixel}\" "
                                    "in column ${_column_shown}, where only '#' and '.' are pixels")
      endif()
    endforeach()
    hex2(${_byte} _byte_hex)
    string(APPEND _table "0x${_byte_hex},")
    math(EXPR _row "${_row} + 1")
    if(_row EQUAL 8)
      string(APPEND _table "  // 0x${_code_hex}\n")
    else()
      string(APPEND _table " ")
    endif()
  else()
    if(NOT _line STREQUAL "")
      sheet_error(${_line_number} "expected a blank line after the 8 rows of code 0x${_code_hex}, "
                                  "found \"${_line}\"")
    endif()
    set(_row -1)
    math(EXPR _expected "${_expected} + 1")
  endif()
endforeach()

# The last glyph may end at the end of the file without its blank line.
if(_row EQUAL 8)
  math(EXPR _expected "${_expected} + 1")
elseif(_row GREATER -1)
  hex2(${_expected} _code_hex)
  sheet_error(${_line_number} "the sheet ends inside code 0x${_code_hex}")
endif()
if(_expected LESS 256)
  hex2(${_expected} _code_hex)
  sheet_error(${_line_number} "the sheet ends before code 0x${_code_hex}; codes up to 0xFF are needed")
endif()

file(WRITE "${OUTPUT}.tmp"
     "// Generated from cp437_8x8.txt by cp437_font_data.cmake; edit the sheet, not this file.\n"
     "${_table}")
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
