// ByteString construction.
#include "runtime/byte_string.hpp"

#include <algorithm>

namespace zanfly {

ByteString::ByteString(std::span<const std::uint8_t> bytes)
    : bytes_(bytes.begin(),
             bytes.begin() + static_cast<std::ptrdiff_t>(std::min(bytes.size(), kMaxLength))) {}

ByteString ByteString::fromAscii(std::string_view text) {
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  return ByteString(bytes);
}

}  // namespace zanfly
