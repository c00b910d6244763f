// The key decoder's state machine and the meaning of the sequences it recognises.
#include "host/terminal/private/key_decoder.hpp"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "encoding/cp437_unicode.hpp"
#include "host/terminal/private/pc_key_mapping.hpp"

namespace zanfly {
namespace {

constexpr std::uint8_t kEscape = 0x1B;

// Parameters of a CSI sequence: groups split by ';', each split by ':' into sub-parameters.
// An empty parameter reads as 0; values are capped so that long digit runs cannot overflow.
using Parameters = std::vector<std::vector<int>>;

Parameters parseParameters(std::string_view text) {
  Parameters groups(1, std::vector<int>(1, 0));
  for (const char c : text) {
    if (c == ';') {
      groups.emplace_back(1, 0);
    } else if (c == ':') {
      groups.back().push_back(0);
    } else if (c >= '0' && c <= '9') {
      int& value = groups.back().back();
      value = std::min(value * 10 + (c - '0'), 1'000'000);
    }
  }
  return groups;
}

int parameter(const Parameters& groups, std::size_t index, std::size_t sub = 0) {
  if (index >= groups.size() || sub >= groups[index].size()) {
    return 0;
  }
  return groups[index][sub];
}

std::optional<TerminalKey> namedKeyOfFinal(char final_byte) {
  switch (final_byte) {
    case 'A': return TerminalKey{PcKeyName::Up};
    case 'B': return TerminalKey{PcKeyName::Down};
    case 'C': return TerminalKey{PcKeyName::Right};
    case 'D': return TerminalKey{PcKeyName::Left};
    case 'H': return TerminalKey{PcKeyName::Home};
    case 'F': return TerminalKey{PcKeyName::End};
    case 'E': return TerminalKey{PcKeyName::Keypad5};  // the keypad's centre without Num Lock
    case 'P': return TerminalKey{PcKeyName::F1};
    case 'Q': return TerminalKey{PcKeyName::F2};
    case 'R': return TerminalKey{PcKeyName::F3};
    case 'S': return TerminalKey{PcKeyName::F4};
    case 'Z': return TerminalKey{PcKeyName::Tab, true};  // Back Tab
    default: return std::nullopt;
  }
}

// "CSI n ~": the VT220 editing and function keys, and the Linux console's shifted F3 to F10.
std::optional<TerminalKey> namedKeyOfTilde(int code) {
  using K = PcKeyName;
  switch (code) {
    case 1:
    case 7: return TerminalKey{K::Home, false};
    case 2: return TerminalKey{K::Insert, false};
    case 3: return TerminalKey{K::Delete, false};
    case 4:
    case 8: return TerminalKey{K::End, false};
    case 5: return TerminalKey{K::PageUp, false};
    case 6: return TerminalKey{K::PageDown, false};
    case 11: return TerminalKey{K::F1, false};
    case 12: return TerminalKey{K::F2, false};
    case 13: return TerminalKey{K::F3, false};
    case 14: return TerminalKey{K::F4, false};
    case 15: return TerminalKey{K::F5, false};
    case 17: return TerminalKey{K::F6, false};
    case 18: return TerminalKey{K::F7, false};
    case 19: return TerminalKey{K::F8, false};
    case 20: return TerminalKey{K::F9, false};
    case 21: return TerminalKey{K::F10, false};
    case 23: return TerminalKey{K::F11, false};
    case 24: return TerminalKey{K::F12, false};
    case 25: return TerminalKey{K::F3, true};
    case 26: return TerminalKey{K::F4, true};
    case 28: return TerminalKey{K::F5, true};
    case 29: return TerminalKey{K::F6, true};
    case 31: return TerminalKey{K::F7, true};
    case 32: return TerminalKey{K::F8, true};
    case 33: return TerminalKey{K::F9, true};
    case 34: return TerminalKey{K::F10, true};
    default: return std::nullopt;
  }
}

// SS3 finals: application cursor keys, F1 to F4 and the application keypad.
std::optional<PcKey> ss3Key(char final_byte, ShiftState modifiers) {
  if (final_byte >= 'a' && final_byte <= 'd') {
    // rxvt's Ctrl+arrows.
    static constexpr PcKeyName kArrows[] = {PcKeyName::Up, PcKeyName::Down, PcKeyName::Right,
                                            PcKeyName::Left};
    return pcKeyOf(kArrows[final_byte - 'a'], ShiftState{false, true, false, false});
  }
  if (final_byte == 'M') {
    return pcKeyOf(PcKeyName::KeypadEnter, modifiers);
  }
  if (final_byte >= 'j' && final_byte <= 'y') {
    // The application keypad: j * k + l , m - n . o / p 0 ... y 9, as kitty's keypad codes.
    static constexpr std::string_view kKeypad = "jklmnopqrstuvwxy";
    static constexpr char32_t kKittyCode[] = {57411, 57413, 57416, 57412, 57409, 57410,
                                              57399, 57400, 57401, 57402, 57403, 57404,
                                              57405, 57406, 57407, 57408};
    return pcKeyOfCodePoint(kKittyCode[kKeypad.find(final_byte)], modifiers);
  }
  if (const auto key = namedKeyOfFinal(final_byte); key && !key->shifted) {
    return pcKeyOf(key->name, modifiers);
  }
  return std::nullopt;
}

void emit(std::optional<PcKey> key, std::vector<TerminalInput>& out) {
  if (key) {
    out.emplace_back(*key);
  }
}

// The text of hexadecimal digit pairs ("524742" is "RGB"); empty when `hex` is not such pairs.
std::optional<std::string> fromHexPairs(std::string_view hex) {
  if (hex.size() % 2 != 0) {
    return std::nullopt;
  }
  std::string text;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16);
    if (error != std::errc{} || end != hex.data() + i + 2) {
      return std::nullopt;
    }
    text.push_back(static_cast<char>(value));
  }
  return text;
}

// A device control string's reply: "1+r" or "0+r" with a capability, "1$r" or "0$r" with the
// pen's state.
std::optional<TerminalInput> controlStringReply(std::string_view text) {
  if (text.size() < 3 || (text[0] != '0' && text[0] != '1') || text[2] != 'r') {
    return std::nullopt;
  }
  const bool answered = text[0] == '1';
  const std::string_view body = text.substr(3);
  if (text[1] == '$') {
    if (!answered) {
      return PenStateReply{{}, false};
    }
    if (body.empty() || body.back() != 'm') {
      return std::nullopt;  // the state of something other than the pen
    }
    return PenStateReply{std::string(body.substr(0, body.size() - 1)), true};
  }
  if (text[1] != '+') {
    return std::nullopt;
  }
  const auto equals = body.find('=');
  const auto name = fromHexPairs(body.substr(0, equals));
  if (!name) {
    return std::nullopt;
  }
  std::string value;
  if (equals != std::string_view::npos) {
    const auto decoded = fromHexPairs(body.substr(equals + 1));
    if (!decoded) {
      return std::nullopt;
    }
    value = *decoded;
  }
  return CapabilityReply{*name, value, answered};
}

// One colour component of an "rgb:" reply, 1 to 4 hexadecimal digits, as 8 bits.
std::optional<std::uint32_t> component(std::string_view hex) {
  unsigned value = 0;
  if (hex.empty() || hex.size() > 4) {
    return std::nullopt;
  }
  const auto [end, error] = std::from_chars(hex.data(), hex.data() + hex.size(), value, 16);
  if (error != std::errc{} || end != hex.data() + hex.size()) {
    return std::nullopt;
  }
  const unsigned full = (1U << (4 * hex.size())) - 1;
  return (value * 255U + full / 2) / full;
}

// An operating system command's reply: "4;N;rgb:R/G/B".
std::optional<PaletteColorReply> paletteReply(std::string_view text) {
  if (text.substr(0, 2) != "4;") {
    return std::nullopt;
  }
  text.remove_prefix(2);
  const auto semicolon = text.find(';');
  int index = -1;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + std::min(semicolon, text.size()), index);
  if (error != std::errc{} || semicolon == std::string_view::npos || index < 0 || index > 255 ||
      text.substr(semicolon + 1, 4) != "rgb:") {
    return std::nullopt;
  }
  std::string_view rest = text.substr(semicolon + 5);
  std::uint32_t rgb = 0;
  for (int part = 0; part < 3; ++part) {
    const auto slash = rest.find('/');
    if ((part < 2) == (slash == std::string_view::npos)) {
      return std::nullopt;
    }
    const auto value = component(rest.substr(0, slash));
    if (!value) {
      return std::nullopt;
    }
    rgb = (rgb << 8) | *value;
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
  }
  return PaletteColorReply{index, rgb};
}

}  // namespace

void KeyDecoder::feed(std::string_view bytes, std::int64_t arrival_ms,
                      std::vector<TerminalInput>& out) {
  flush(arrival_ms, out);
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    bool consumed = true;
    switch (state_) {
      case State::kGround: ground(byte, arrival_ms, out); break;
      case State::kEscape: escape(byte, arrival_ms, out); break;
      case State::kCsi: consumed = csi(byte, out); break;
      case State::kSs3: consumed = ss3(byte, out); break;
      case State::kLinuxFunction: consumed = linuxFunction(byte, out); break;
      case State::kUtf8: consumed = utf8(byte, out); break;
      case State::kString: string(byte, out); break;
    }
    if (!consumed) {
      // The byte broke off a sequence; it starts afresh.
      reset();
      ground(byte, arrival_ms, out);
    }
  }
}

std::optional<std::int64_t> KeyDecoder::flushDue_ms() const {
  switch (state_) {
    case State::kGround: return std::nullopt;
    case State::kEscape: return sequence_start_ms_ + kLoneEscape_ms;
    case State::kCsi:
    case State::kSs3: return sequence_start_ms_ + (has_body_ ? kStaleSequence_ms : kLoneEscape_ms);
    default: return sequence_start_ms_ + kStaleSequence_ms;
  }
}

void KeyDecoder::flush(std::int64_t now_ms, std::vector<TerminalInput>& out) {
  const auto due = flushDue_ms();
  if (!due || now_ms < *due) {
    return;
  }
  // "ESC [" or "ESC O" with nothing after it was Alt with that key.
  const bool bare = !has_body_;
  if (state_ == State::kEscape) {
    emit(pcKeyOfControlByte(kEscape, false), out);
  } else if (state_ == State::kCsi && bare) {
    emit(pcKeyOfCodePoint('[', kAltHeld), out);
  } else if (state_ == State::kSs3 && bare) {
    emit(pcKeyOfCodePoint('O', kAltHeld), out);
  }
  reset();
}

void KeyDecoder::ground(std::uint8_t byte, std::int64_t arrival_ms,
                        std::vector<TerminalInput>& out) {
  if (byte == kEscape) {
    state_ = State::kEscape;
    sequence_start_ms_ = arrival_ms;
  } else if (byte < 0x20 || byte == 0x7F) {
    emit(pcKeyOfControlByte(byte, false), out);
  } else if (byte < 0x80) {
    emit(pcKeyOfCodePoint(byte, {}), out);
  } else {
    sequence_start_ms_ = arrival_ms;
    startUtf8(byte);
  }
}

void KeyDecoder::escape(std::uint8_t byte, std::int64_t arrival_ms,
                        std::vector<TerminalInput>& out) {
  parameters_.clear();
  intermediates_.clear();
  overlong_ = false;
  has_body_ = false;
  if (byte == '[') {
    state_ = State::kCsi;
  } else if ((byte == '_' && kitty_reply_expected_) ||
             ((byte == 'P' || byte == ']') && color_replies_expected_)) {
    state_ = State::kString;
    string_kind_ = static_cast<char>(byte);
    string_escape_ = false;
  } else if (byte == 'O') {
    state_ = State::kSs3;
  } else if (byte == kEscape) {
    // Two Escapes: the first was the key; the second may begin a sequence.
    emit(pcKeyOfControlByte(kEscape, false), out);
    sequence_start_ms_ = arrival_ms;
  } else if (byte < 0x20 || byte == 0x7F) {
    emit(pcKeyOfControlByte(byte, true), out);
    reset();
  } else if (byte < 0x80) {
    emit(pcKeyOfCodePoint(byte, kAltHeld), out);
    reset();
  } else {
    // Alt with a character beyond ASCII: the PC has no such key; the character stands.
    startUtf8(byte);
  }
}

bool KeyDecoder::csi(std::uint8_t byte, std::vector<TerminalInput>& out) {
  if (byte < 0x20 || byte > 0x7E) {
    return false;
  }
  has_body_ = true;
  if (byte == '[' && parameters_.empty() && intermediates_.empty()) {
    state_ = State::kLinuxFunction;
    return true;
  }
  if (byte >= 0x30 && byte <= 0x3F) {
    if (!intermediates_.empty()) {
      overlong_ = true;  // parameters after intermediates: malformed, read on to the end
    } else if (parameters_.size() < kMaxParameterBytes) {
      parameters_.push_back(static_cast<char>(byte));
    } else {
      overlong_ = true;
    }
    return true;
  }
  if (byte < 0x30) {
    if (intermediates_.size() < 4) {
      intermediates_.push_back(static_cast<char>(byte));
    } else {
      overlong_ = true;
    }
    return true;
  }
  if (!overlong_) {
    finishCsi(byte, out);
  }
  reset();
  return true;
}

void KeyDecoder::finishCsi(std::uint8_t final_byte, std::vector<TerminalInput>& out) {
  char marker = 0;
  std::string_view text = parameters_;
  if (!text.empty() && text.front() >= 0x3C) {
    marker = text.front();
    text.remove_prefix(1);
  }
  if (!intermediates_.empty() || text.find_first_of("<=>?") != std::string_view::npos) {
    return;  // mode reports, cursor style replies and the like
  }
  const Parameters groups = parseParameters(text);
  if (!csiReply(final_byte, marker, groups, out)) {
    csiKey(final_byte, groups, out);
  }
}

bool KeyDecoder::csiReply(std::uint8_t final_byte, char marker, const CsiParameters& groups,
                          std::vector<TerminalInput>& out) {
  if (marker == '?') {
    if (final_byte == 'c') {
      kitty_reply_expected_ = false;  // terminals answer in order: no kitty reply is coming
      color_replies_expected_ = false;
      DeviceAttributesReply reply;
      for (const auto& group : groups) {
        reply.attributes.push_back(group.front());
      }
      out.emplace_back(std::move(reply));
    } else if (final_byte == 'u') {
      out.emplace_back(KeyboardFlagsReply{parameter(groups, 0)});
    } else if (final_byte == 'R') {
      out.emplace_back(CursorPositionReply{parameter(groups, 0), parameter(groups, 1)});
    }
    return true;
  }
  if (marker != 0) {
    return true;  // secondary device attributes, mouse reports
  }
  if (final_byte == 't') {
    if (parameter(groups, 0) == 6) {
      out.emplace_back(CellSizeReply{parameter(groups, 1), parameter(groups, 2)});
    }
    return true;  // other window reports
  }
  if (final_byte == 'R' && groups.size() >= 2 &&
      (expected_cursor_replies_ > 0 || parameter(groups, 0) != 1)) {
    expected_cursor_replies_ = std::max(0, expected_cursor_replies_ - 1);
    out.emplace_back(CursorPositionReply{parameter(groups, 0), parameter(groups, 1)});
    return true;
  }
  return false;
}

void KeyDecoder::csiKey(std::uint8_t final_byte, const CsiParameters& groups,
                        std::vector<TerminalInput>& out) {
  const auto modifiers = shiftStateOfParameter(parameter(groups, 1));
  if (final_byte == 'u') {
    // Kitty: code[:shifted[:base]] ; modifiers[:event] ; text. Event 3 is a key release.
    if (parameter(groups, 1, 1) == 3) {
      return;
    }
    emit(pcKeyOfCodePoint(static_cast<char32_t>(parameter(groups, 0)), modifiers), out);
  } else if (final_byte == '~' && parameter(groups, 0) == 27) {
    // xterm's modifyOtherKeys: 27 ; modifiers ; code ~
    emit(pcKeyOfCodePoint(static_cast<char32_t>(parameter(groups, 2)), modifiers), out);
  } else if (final_byte == '~') {
    if (const auto key = namedKeyOfTilde(parameter(groups, 0))) {
      auto with = modifiers;
      with.shift = with.shift || key->shifted;
      emit(pcKeyOf(key->name, with), out);
    }
  } else if (final_byte >= 'a' && final_byte <= 'd') {
    // rxvt's Shift+arrows.
    static constexpr PcKeyName kArrows[] = {PcKeyName::Up, PcKeyName::Down, PcKeyName::Right,
                                            PcKeyName::Left};
    emit(pcKeyOf(kArrows[final_byte - 'a'], ShiftState{true, false, false, false}), out);
  } else if (const auto key = namedKeyOfFinal(static_cast<char>(final_byte))) {
    auto with = modifiers;
    with.shift = with.shift || key->shifted;
    emit(pcKeyOf(key->name, with), out);
  }
}

// A string's text up to ST (ESC \\) or BEL. The kitty graphics reply, an application program
// command, is "G" with the keys, ";", and "OK" or an error; the colour replies are device
// control strings and operating system commands.
void KeyDecoder::string(std::uint8_t byte, std::vector<TerminalInput>& out) {
  if (string_escape_ || byte == 0x07) {
    if (overlong_) {
      // Too long for any reply we asked for.
    } else if (string_kind_ == 'P') {
      if (auto reply = controlStringReply(parameters_)) {
        out.push_back(std::move(*reply));
      }
    } else if (string_kind_ == ']') {
      if (auto reply = paletteReply(parameters_)) {
        out.emplace_back(*reply);
      }
    } else if (!parameters_.empty() && parameters_.front() == 'G') {
      const auto message = parameters_.find(';');
      out.emplace_back(KittyGraphicsReply{message != std::string::npos &&
                                          parameters_.compare(message + 1, 2, "OK") == 0});
      kitty_reply_expected_ = false;
    }
    reset();
    return;
  }
  if (byte == kEscape) {
    string_escape_ = true;
  } else if (parameters_.size() < kMaxParameterBytes) {
    parameters_.push_back(static_cast<char>(byte));
  } else {
    overlong_ = true;
  }
}

bool KeyDecoder::ss3(std::uint8_t byte, std::vector<TerminalInput>& out) {
  has_body_ = true;
  if (byte >= '0' && byte <= '9') {
    // Some terminals put the modifier parameter between "ESC O" and the final byte.
    if (parameters_.size() < 4) {
      parameters_.push_back(static_cast<char>(byte));
    }
    return true;
  }
  if (byte == ';') {
    parameters_.clear();
    return true;
  }
  if (byte < 0x40 || byte > 0x7E) {
    return false;
  }
  const auto groups = parseParameters(parameters_);
  emit(ss3Key(static_cast<char>(byte), shiftStateOfParameter(parameter(groups, 0))), out);
  reset();
  return true;
}

bool KeyDecoder::linuxFunction(std::uint8_t byte, std::vector<TerminalInput>& out) {
  if (byte < 'A' || byte > 'E') {
    return false;
  }
  static constexpr PcKeyName kKeys[] = {PcKeyName::F1, PcKeyName::F2, PcKeyName::F3, PcKeyName::F4,
                                        PcKeyName::F5};
  emit(pcKeyOf(kKeys[byte - 'A'], {}), out);
  reset();
  return true;
}

void KeyDecoder::startUtf8(std::uint8_t byte) {
  utf8_.reset();
  if (utf8_.feed(byte) == Utf8Decoder::Result::kMore) {
    state_ = State::kUtf8;
  } else {
    reset();  // a stray continuation byte or a byte that UTF-8 never uses
  }
}

bool KeyDecoder::utf8(std::uint8_t byte, std::vector<TerminalInput>& out) {
  const Utf8Decoder::Result result = utf8_.feed(byte);
  if (result == Utf8Decoder::Result::kBrokenOff) {
    return false;  // the character broke off; it is dropped
  }
  if (result == Utf8Decoder::Result::kMore) {
    return true;
  }
  reset();
  if (result == Utf8Decoder::Result::kCharacter) {
    emit(pcKeyOfCodePoint(utf8_.codePoint(), {}), out);
  }
  return true;  // an ill-formed character is dropped
}

}  // namespace zanfly
