// Decoding UTF-8 one byte at a time, for the terminal's key decoder (bytes arrive in pieces),
// and character by character, for the command interpreter's host names, the window's typed text
// and the escaping of text on standard error (whole strings). Well formed means: a lead byte
// C2..F4 with its continuation bytes 80..BF, no overlong form, no surrogate, nothing past
// U+10FFFF. What a caller does with a byte that breaks that is its own decision.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace zanfly {

class Utf8Decoder {
 public:
  enum class Result {
    kCharacter,  // the byte completed a well-formed character: codePoint()
    kMore,       // the byte was taken; the character needs more bytes
    kStray,      // the byte begins no character (a continuation byte, C0, C1, F5..FF); dropped
    kBrokenOff,  // the byte is no continuation: the character so far is dropped, the byte is
                 // not taken and the caller starts afresh with it
    kIllFormed,  // the byte completed an overlong form, a surrogate or a value past U+10FFFF
  };

  // Takes the next byte. ASCII is a character of its own when no character is in progress.
  Result feed(std::uint8_t byte);
  // The character that the last kCharacter completed.
  char32_t codePoint() const { return code_point_; }
  // Whether a character is in progress (the last result was kMore).
  bool inCharacter() const { return remaining_ > 0; }
  // Drops any character in progress.
  void reset() { remaining_ = 0; }

 private:
  Result begin(std::uint8_t byte);

  char32_t code_point_ = 0;
  char32_t minimum_ = 0;  // the smallest value that needs the bytes this one has
  int remaining_ = 0;     // continuation bytes still to come
};

// U+FFFD, which stands for a byte that begins no character where one must be shown.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// A well-formed character at the start of a text and the bytes it takes.
struct Utf8Character {
  char32_t code_point = 0;
  std::size_t length = 0;
};

// The well-formed character that `text` starts with, or nothing when it starts with none (it is
// empty, or its first byte begins no well-formed character).
std::optional<Utf8Character> firstUtf8Character(std::string_view text);

// The code points of `text`. A byte that begins no well-formed character becomes `stray` (or is
// dropped when `stray` is empty), and what follows it is decoded afresh.
std::vector<char32_t> decodeUtf8(std::string_view text,
                                 std::optional<char32_t> stray = std::nullopt);

}  // namespace zanfly
