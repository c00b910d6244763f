// Escaping control bytes in text that is echoed to a terminal.
#include "encoding/printable_text.hpp"

#include <cstdint>
#include <optional>

#include "encoding/utf8_decoder.hpp"

namespace zanfly {
namespace {

void appendEscaped(std::string& out, unsigned char byte) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "\\x";
  out += kHex[byte >> 4];
  out += kHex[byte & 15];
}

// The length of the well-formed UTF-8 sequence at the start of `text` that encodes a printable
// character (U+00A0 and up), or 0.
std::size_t printableSequenceLength(std::string_view text) {
  const std::optional<Utf8Character> character = firstUtf8Character(text);
  return character && character->code_point >= 0xA0 ? character->length : 0;
}

}  // namespace

std::string printableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += static_cast<char>(byte);
      text.remove_prefix(1);
      continue;
    }
    const std::size_t length = byte >= 0x80 ? printableSequenceLength(text) : 0;
    if (length > 0) {
      out.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    appendEscaped(out, byte);
    text.remove_prefix(1);
  }
  return out;
}

}  // namespace zanfly
