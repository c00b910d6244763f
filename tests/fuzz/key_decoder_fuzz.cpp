// Fuzz target for the terminal key decoder: any bytes, split into reads at any times, must
// decode without a crash, and a flush at its due time must leave nothing pending.
//
// Input layout: repeated records of [length][delay_ms][length bytes]; a length byte with its
// top bit set also announces a cursor position query and the colour queries first (as the
// front end sends them at its start), so that their replies' strings are read too.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "host/terminal/private/key_decoder.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zanfly::KeyDecoder decoder;
  std::vector<zanfly::TerminalInput> out;
  std::int64_t now_ms = 0;
  std::size_t at = 0;
  while (at + 2 <= size) {
    const std::uint8_t header = data[at];
    const std::size_t length = header & 0x3F;
    now_ms += data[at + 1];
    at += 2;
    const std::size_t take = length < size - at ? length : size - at;
    if ((header & 0x80) != 0) {
      decoder.expectCursorPositionReply();
      decoder.expectColorReplies();
    }
    decoder.feed(std::string_view(reinterpret_cast<const char*>(data + at), take), now_ms, out);
    at += take;
    if ((header & 0x40) != 0) {
      decoder.flush(now_ms, out);
    }
  }
  if (const auto due = decoder.flushDue_ms()) {
    if (*due < now_ms) {
      __builtin_trap();  // a feed at now_ms should already have flushed it
    }
    decoder.flush(*due, out);
  }
  if (decoder.flushDue_ms()) {
    __builtin_trap();
  }
  return 0;
}
