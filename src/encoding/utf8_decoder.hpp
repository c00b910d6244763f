// Decoding UTF-8 one byte at a time, for the terminal's key decoder (bytes arrive in pieces)
// and the command interpreter's host names (whole strings). Well formed means: a lead byte
// C2..F4 with its continuation bytes 80..BF, no overlong form, no surrogate, nothing past
// U+10FFFF. What a caller does with a byte that breaks that is its own decision.
#pragma once

#include <cstdint>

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

}  // namespace zanfly
