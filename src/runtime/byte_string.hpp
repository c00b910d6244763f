// Texts: byte strings in code page 437 of 0 to 32,750 bytes. Every byte is a glyph; none is a
// control code. No host encoding is ever assumed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>
#include <vector>

namespace zanfly {

// The result of comparing two texts.
enum class TextOrder { Less, Equal, Greater };

class ByteString {
 public:
  static constexpr std::size_t kMaxLength = 32'750;

  ByteString() = default;
  // Longer input is cut to kMaxLength bytes.
  explicit ByteString(std::span<const std::uint8_t> bytes);
  ByteString(std::initializer_list<std::uint8_t> bytes)
      : ByteString(std::span<const std::uint8_t>(bytes.begin(), bytes.size())) {}
  // The bytes of `text` as they stand (for ASCII literals in code and tests).
  static ByteString fromAscii(std::string_view text);

  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  std::uint8_t operator[](std::size_t i) const { return bytes_[i]; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  auto begin() const { return bytes_.begin(); }
  auto end() const { return bytes_.end(); }

  friend bool operator==(const ByteString&, const ByteString&) = default;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace zanfly
