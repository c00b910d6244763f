// Code page 437 for the command interpreter: host names (UTF-8) turned into the bytes that the
// PC's screen shows, and the upper-casing that DOS applies to names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zanfly {

// The code page 437 byte 32..255 that shows Unicode character `code_point`, or empty when it
// has none there. Bytes below 32 are never given: the screen takes them as control codes.
std::optional<std::uint8_t> cp437FromUnicode(char32_t code_point);

// `utf8` in code page 437, "_" for every character that code page 437 cannot show.
std::string utf8ToCp437(std::string_view utf8);

// The upper-case form of code page 437 byte `byte` (ASCII letters and the accented small
// letters that have a capital in the code page); any other byte as it stands.
std::uint8_t cp437Upper(std::uint8_t byte);
std::string cp437Upper(std::string_view bytes);

}  // namespace zanfly
