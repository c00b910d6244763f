// The key decoder as one table: byte sequences (with arrival times) and the PC keys and
// terminal replies they must give.
#include "host/terminal/private/key_decoder.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zanfly {
namespace {

struct Chunk {
  std::string bytes;
  std::int64_t arrival_ms = 0;
};

struct Case {
  std::string name;
  std::vector<Chunk> chunks;
  std::vector<TerminalInput> expected;
  // Time at which flush() runs after the last chunk.
  std::int64_t flush_ms = 1000;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

PcKey key(int character, int scan) {
  return PcKey{static_cast<std::uint8_t>(character), static_cast<std::uint8_t>(scan)};
}
PcKey ext(int scan) {
  return key(0, scan);
}

const std::vector<Case>& cases() {
  static const std::vector<Case> kCases = {
      {"LettersCarryUsScanCodes",
       {{"aA z", 0}},
       {key('a', 0x1E), key('A', 0x1E), key(' ', 0x39), key('z', 0x2C)}},
      {"DigitsAndPunctuation", {{"7?~", 0}}, {key('7', 0x08), key('?', 0x35), key('~', 0x29)}},
      {"EnterIsThirteen", {{"\r", 0}}, {key(13, 0x1C)}},
      {"LineFeedIsCtrlJ", {{"\n", 0}}, {key(10, 0x24)}},
      {"TabIsNine", {{"\t", 0}}, {key(9, 0x0F)}},
      {"BackspaceAsDelete", {{"\x7f", 0}}, {key(8, 0x0E)}},
      {"BackspaceAsCtrlH", {{"\x08", 0}}, {key(8, 0x0E)}},
      {"CtrlLetters",
       {{"\x01\x03\x13\x1a", 0}},
       {key(1, 0x1E), key(3, 0x2E), key(19, 0x1F), key(26, 0x2C)}},
      {"CtrlPunctuation",
       {{std::string("\x00\x1c\x1d\x1e\x1f", 5), 0}},
       {ext(3), key(28, 0x2B), key(29, 0x1B), key(30, 0x07), key(31, 0x0C)}},
      {"LoneEscapeAfterItsDelay", {{"\x1b", 0}}, {key(27, 0x01)}, 50},
      {"EscapeWaitsWithinItsDelay", {{"\x1b", 0}}, {}, 49},
      {"EscapeThenLateKeyIsTwoKeys", {{"\x1b", 0}, {"x", 51}}, {key(27, 0x01), key('x', 0x2D)}},
      {"DoubleEscapeIsTwoEscapes", {{"\x1b\x1b", 0}}, {key(27, 1), key(27, 1)}, 100},
      {"AltLetterByEscapePrefix", {{"\x1bx", 0}}, {ext(45)}},
      {"AltShiftedLetterIsAltLetter", {{"\x1bX", 0}}, {ext(45)}},
      {"AltDigitsAndEquals",
       {{"\x1b"
         "1\x1b"
         "0\x1b=",
         0}},
       {ext(120), ext(129), ext(131)}},
      {"AltBackspaceAndEnter", {{"\x1b\x7f\x1b\r", 0}}, {ext(0x0E), ext(0x1C)}},
      {"AltBracketWhenNothingFollows", {{"\x1b[", 0}}, {ext(0x1A)}, 60},
      {"ArrowsPlain", {{"\x1b[A\x1b[B\x1b[C\x1b[D", 0}}, {ext(72), ext(80), ext(77), ext(75)}},
      {"ArrowsApplicationMode", {{"\x1bOA\x1bOD", 0}}, {ext(72), ext(75)}},
      {"HomeEndBothForms",
       {{"\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH", 0}},
       {ext(71), ext(79), ext(71), ext(79), ext(71)}},
      {"EditingKeys", {{"\x1b[2~\x1b[3~\x1b[5~\x1b[6~", 0}}, {ext(82), ext(83), ext(73), ext(81)}},
      {"FunctionKeysSs3", {{"\x1bOP\x1bOQ\x1bOR\x1bOS", 0}}, {ext(59), ext(60), ext(61), ext(62)}},
      {"FunctionKeysTilde",
       {{"\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~", 0}},
       {ext(63), ext(64), ext(68), ext(133), ext(134)}},
      {"LinuxConsoleFunctionKeys", {{"\x1b[[A\x1b[[E", 0}}, {ext(59), ext(63)}},
      {"LinuxConsoleShiftedFunctionKeys", {{"\x1b[25~\x1b[34~", 0}}, {ext(86), ext(93)}},
      {"ShiftCtrlAltF1", {{"\x1b[1;2P\x1b[1;5P\x1b[1;3P", 0}}, {ext(84), ext(94), ext(104)}},
      {"ModifiedF5AndF10", {{"\x1b[15;2~\x1b[21;5~\x1b[21;3~", 0}}, {ext(88), ext(103), ext(113)}},
      {"AltRanksAboveCtrl", {{"\x1b[1;7P", 0}}, {ext(104)}},
      {"CtrlArrowsAndEditing",
       {{"\x1b[1;5D\x1b[1;5C\x1b[1;5H\x1b[1;5F\x1b[5;5~\x1b[6;5~", 0}},
       {ext(115), ext(116), ext(119), ext(117), ext(132), ext(118)}},
      {"ShiftArrowIsArrow", {{"\x1b[1;2A", 0}}, {ext(72)}},
      {"RxvtShiftAndCtrlArrows", {{"\x1b[a\x1bOd", 0}}, {ext(72), ext(115)}},
      {"MetaCountsAsAlt", {{"\x1b[1;33D", 0}}, {ext(155)}},
      {"ShiftTab", {{"\x1b[Z", 0}}, {ext(15)}},
      {"KeypadApplicationMode",
       {{"\x1bOp\x1bOy\x1bOM\x1bOk", 0}},
       {key('0', 0x52), key('9', 0x49), key(13, 0x1C), key('+', 0x4E)}},
      {"KittyPlainAndModifiedLetters",
       {{"\x1b[97u\x1b[97;5u\x1b[120;3u\x1b[97;2u", 0}},
       {key('a', 0x1E), key(1, 0x1E), ext(45), key('A', 0x1E)}},
      {"KittyEscapeEnterTabBackspace",
       {{"\x1b[27u\x1b[13u\x1b[9;2u\x1b[127u", 0}},
       {key(27, 1), key(13, 0x1C), ext(15), key(8, 0x0E)}},
      {"KittySubParametersAndText", {{"\x1b[97:65;2:1;65u", 0}}, {key('A', 0x1E)}},
      {"KittyReleaseIsNoKey", {{"\x1b[97;1:3u", 0}}, {}},
      {"KittyRepeatIsAKey", {{"\x1b[97;1:2u", 0}}, {key('a', 0x1E)}},
      {"KittyLoneModifierIsNoKey", {{"\x1b[57441;2u", 0}}, {}},
      {"KittyKeypad",
       {{"\x1b[57399u\x1b[57414u\x1b[57419u", 0}},
       {key('0', 0x52), key(13, 0x1C), ext(72)}},
      {"KittyModifiedKeypadKeysGiveThePcsCodes",
       {{"\x1b[57399;5u\x1b[57413;5u\x1b[57414;3u\x1b[57402;2u", 0}},
       {ext(146), ext(144), ext(166), key('3', 0x51)}},
      {"AltWithAKeypadCursorKeyTypesNothing", {{"\x1b[57417;3u", 0}}, {}},
      {"KeypadCentreIsNoKeyPlainAndCtrlCodeWithCtrl", {{"\x1b[E\x1b[1;5E", 0}}, {ext(143)}},
      {"AltAndCtrlGoByTheKeyOfAShiftedCharacter",
       {{"\x1b!\x1b[123;5u\x1b[49;2u", 0}},
       {ext(120), key(27, 0x1A), key('!', 0x02)}},
      {"CtrlAndAltBackTabAreCtrlAndAltTab", {{"\x1b[1;6Z\x1b[1;3Z", 0}}, {ext(148), ext(165)}},
      {"KittyModifiedFunctionKeyLegacyForm", {{"\x1b[1;5P\x1b[13;2~", 0}}, {ext(94), ext(86)}},
      {"XtermModifyOtherKeys",
       {{"\x1b[27;5;105~\x1b[27;3;120~\x1b[27;2;13~", 0}},
       {key(9, 0x17), ext(45), key(13, 0x1C)}},
      {"Utf8ToCodePage437",
       {{"\xc3\xa9\xc3\x87\xe2\x96\x91\xcf\x80", 0}},
       {key(0x82, 0), key(0x80, 0), key(0xB0, 0), key(0xE3, 0)}},
      {"Utf8SplitAcrossReads", {{"\xe2\x96", 0}, {"\x88", 1}}, {key(0xDB, 0)}},
      {"Utf8OutsideCodePageIsNoKey", {{"\xe2\x82\xac", 0}}, {}},
      {"Utf8BrokenOffThenAscii",
       {{"\xe2"
         "a\x80z",
         0}},
       {key('a', 0x1E), key('z', 0x2C)}},
      {"Utf8OverlongIsNoKey", {{"\xc0\xaf\xe0\x80\xaf", 0}}, {}},
      {"DeviceAttributesReply", {{"\x1b[?62;4;22c", 0}}, {DeviceAttributesReply{{62, 4, 22}}}},
      {"CursorPositionReply", {{"\x1b[24;80R", 0}}, {CursorPositionReply{24, 80}}},
      {"KittyFlagsReply", {{"\x1b[?1u", 0}}, {KeyboardFlagsReply{1}}},
      {"CellSizeReply", {{"\x1b[6;20;10t\x1b[4;600;1000t", 0}}, {CellSizeReply{20, 10}}},
      {"ModifiedF3WhenNoReplyIsAwaited", {{"\x1b[1;2R", 0}}, {ext(86)}},
      {"ReplySplitAcrossReads", {{"\x1b[?6", 0}, {"2;4c", 30}}, {DeviceAttributesReply{{62, 4}}}},
      {"OtherRepliesAreNoKeys", {{"\x1b[>1;10;0c\x1b[?2026;2$y\x1b[<0;3;4M", 0}}, {}},
      {"UnknownSequenceIsNoKey", {{"\x1b[99~\x1b[5i", 0}}, {}},
      {"OverlongSequenceIsReadToItsEnd",
       {{"\x1b[" + std::string(200, '1') + "Aq", 0}},
       {key('q', 0x10)}},
      {"ControlByteBreaksOffSequence", {{"\x1b[1;\r", 0}}, {key(13, 0x1C)}},
      {"EscapeBreaksOffSequence", {{"\x1b[1\x1b[A", 0}}, {ext(72)}},
      {"Ss3WithABodyWaitsLongerThanALoneEscape", {{"\x1bO;", 0}}, {}, 60},
      {"StaleHalfSequenceIsDropped",
       {{"\x1b[1;", 0}, {"5A", 600}},
       {key('5', 0x06), key('A', 0x1E)}},
  };
  return kCases;
}

class KeyDecoderTable : public testing::TestWithParam<Case> {};

TEST_P(KeyDecoderTable, DecodesBytesToKeysAndReplies) {
  const Case& c = GetParam();
  KeyDecoder decoder;
  std::vector<TerminalInput> out;
  for (const auto& chunk : c.chunks) {
    decoder.feed(chunk.bytes, chunk.arrival_ms, out);
  }
  decoder.flush(c.flush_ms, out);
  EXPECT_EQ(out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeyDecoderTable, testing::ValuesIn(cases()),
                         [](const auto& param_info) { return param_info.param.name; });

TEST(KeyDecoder, AwaitedCursorReplyWinsOverModifiedF3) {
  KeyDecoder decoder;
  decoder.expectCursorPositionReply();
  std::vector<TerminalInput> out;
  decoder.feed("\x1b[1;2R\x1b[1;2R", 0, out);
  EXPECT_EQ(out, (std::vector<TerminalInput>{CursorPositionReply{1, 2}, PcKey{0, 86}}));
}

// ESC _ is Alt+_ but while the kitty graphics reply is awaited, which the device attributes
// reply (asked for after it, answered by every terminal) ends.
TEST(KeyDecoder, AwaitedKittyGraphicsReplyIsReadUntilTheDeviceAttributes) {
  for (const auto& [reply, ok] : {std::pair{"\x1b_Gi=31;OK\x1b\\", true},
                                  std::pair{"\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\", false}}) {
    KeyDecoder decoder;
    decoder.expectKittyGraphicsReply();
    std::vector<TerminalInput> out;
    decoder.feed(reply, 0, out);
    EXPECT_EQ(out, (std::vector<TerminalInput>{KittyGraphicsReply{ok}}));
  }
  // No kitty reply: after the device attributes, ESC _ is Alt with the minus key again.
  KeyDecoder decoder;
  decoder.expectKittyGraphicsReply();
  std::vector<TerminalInput> out;
  decoder.feed("\x1b[?62c\x1b_", 0, out);
  decoder.flush(100, out);
  EXPECT_EQ(out, (std::vector<TerminalInput>{DeviceAttributesReply{{62}}, PcKey{0, 0x82}}));
}

// While colour replies are awaited, ESC P and ESC ] start them: capabilities (names and values
// in hexadecimal), the pen's state, palette entries in 1 to 4 digits a component, ended by ST
// or BEL; malformed ones are dropped whole. After the device attributes, ESC P is Alt+P again.
TEST(KeyDecoder, AwaitedColourRepliesAreReadUntilTheDeviceAttributes) {
  KeyDecoder decoder;
  decoder.expectColorReplies();
  std::vector<TerminalInput> out;
  decoder.feed(
      "\x1bP1+r524742=38\x1b\\\x1bP0+r5463\x1b\\\x1bP1+r5463\x1b\\"
      "\x1bP1$r0;38:2::1:2:3m\x1b\\\x1bP0$r\x1b\\"
      "\x1b]4;6;rgb:cdcd/0000/00\x07\x1b]4;15;rgb:f/ff/fff\x1b\\"
      "\x1bP1+rZZ\x1b\\\x1b]4;3;rgb:cd/00\x07\x1b]4;99;rgb:00/00/00\x07\x1b[?62c\x1bP",
      0, out);
  decoder.flush(100, out);
  EXPECT_EQ(out, (std::vector<TerminalInput>{
                     CapabilityReply{"RGB", "8", true}, CapabilityReply{"Tc", "", false},
                     CapabilityReply{"Tc", "", true}, PenStateReply{"0;38:2::1:2:3", true},
                     PenStateReply{"", false}, PaletteColorReply{6, 0xCD0000},
                     PaletteColorReply{15, 0xFFFFFF}, PaletteColorReply{99, 0},
                     DeviceAttributesReply{{62}}, PcKey{0, 0x19}}));
}

TEST(KeyDecoder, FlushIsDueOnlyWhileSomethingWaits) {
  KeyDecoder decoder;
  std::vector<TerminalInput> out;
  EXPECT_FALSE(decoder.flushDue_ms());
  decoder.feed("\x1b", 100, out);
  EXPECT_EQ(decoder.flushDue_ms(), 100 + KeyDecoder::kLoneEscape_ms);
  decoder.feed("[1;", 110, out);
  EXPECT_EQ(decoder.flushDue_ms(), 100 + KeyDecoder::kStaleSequence_ms);
  decoder.feed("5D", 120, out);
  EXPECT_FALSE(decoder.flushDue_ms());
  EXPECT_EQ(out, (std::vector<TerminalInput>{PcKey{0, 115}}));
}

}  // namespace
}  // namespace zanfly
