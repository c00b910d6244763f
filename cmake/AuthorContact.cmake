# Turns the ZANFLY_AUTHOR_CONTACT setting into a byte array, so that any bytes at all (quotes,
# backslashes, bytes above 127) reach the reveal text unchanged.
string(HEX "${ZANFLY_AUTHOR_CONTACT}" _contact_hex)
string(LENGTH "${_contact_hex}" _contact_hex_length)
set(ZANFLY_AUTHOR_CONTACT_BYTES "")
if(_contact_hex_length GREATER 0)
  math(EXPR _last "${_contact_hex_length} - 2")
  foreach(_i RANGE 0 ${_last} 2)
    string(SUBSTRING "${_contact_hex}" ${_i} 2 _byte)
    string(APPEND ZANFLY_AUTHOR_CONTACT_BYTES "0x${_byte}, ")
  endforeach()
endif()
math(EXPR ZANFLY_AUTHOR_CONTACT_LENGTH "${_contact_hex_length} / 2")
configure_file(${CMAKE_CURRENT_LIST_DIR}/author_contact.hpp.in
               ${CMAKE_CURRENT_BINARY_DIR}/generated/author_contact.hpp @ONLY)
add_custom_target(zanfly_generated)
