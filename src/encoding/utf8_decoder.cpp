// The UTF-8 decoder's steps: a lead byte sets the length and the smallest value it may carry,
// each continuation byte adds six bits, the last one checks the value.
#include "encoding/utf8_decoder.hpp"

namespace zanfly {

Utf8Decoder::Result Utf8Decoder::begin(std::uint8_t byte) {
  if (byte < 0x80) {
    code_point_ = byte;
    return Result::kCharacter;
  }
  if (byte >= 0xC2 && byte <= 0xDF) {
    code_point_ = byte & 0x1Fu;
    remaining_ = 1;
    minimum_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_point_ = byte & 0x0Fu;
    remaining_ = 2;
    minimum_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    code_point_ = byte & 0x07u;
    remaining_ = 3;
    minimum_ = 0x10000;
  } else {
    return Result::kStray;
  }
  return Result::kMore;
}

Utf8Decoder::Result Utf8Decoder::feed(std::uint8_t byte) {
  if (remaining_ == 0) {
    return begin(byte);
  }
  if ((byte & 0xC0u) != 0x80u) {
    remaining_ = 0;
    return Result::kBrokenOff;
  }
  code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
  if (--remaining_ > 0) {
    return Result::kMore;
  }
  const bool well_formed = code_point_ >= minimum_ && code_point_ <= 0x10FFFF &&
                           (code_point_ < 0xD800 || code_point_ > 0xDFFF);
  return well_formed ? Result::kCharacter : Result::kIllFormed;
}

std::optional<Utf8Character> firstUtf8Character(std::string_view text) {
  Utf8Decoder decoder;
  for (std::size_t at = 0; at < text.size(); ++at) {
    switch (decoder.feed(static_cast<std::uint8_t>(text[at]))) {
      case Utf8Decoder::Result::kCharacter: return Utf8Character{decoder.codePoint(), at + 1};
      case Utf8Decoder::Result::kMore: continue;
      case Utf8Decoder::Result::kStray:
      case Utf8Decoder::Result::kBrokenOff:
      case Utf8Decoder::Result::kIllFormed: return std::nullopt;
    }
  }
  return std::nullopt;
}

std::vector<char32_t> decodeUtf8(std::string_view text, std::optional<char32_t> stray) {
  std::vector<char32_t> code_points;
  while (!text.empty()) {
    if (const std::optional<Utf8Character> character = firstUtf8Character(text)) {
      code_points.push_back(character->code_point);
      text.remove_prefix(character->length);
      continue;
    }
    if (stray) {
      code_points.push_back(*stray);
    }
    text.remove_prefix(1);
  }
  return code_points;
}

}  // namespace zanfly
