// The shared UTF-8 decoder, byte by byte: what each byte of a sequence tells the caller, and the
// character a complete sequence gives. The key decoder and the interpreter's names stand on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "encoding/utf8_decoder.hpp"

namespace zanfly {
namespace {

using Result = Utf8Decoder::Result;

struct DecodeCase {
  const char* name;
  std::string bytes;
  std::vector<Result> results;  // one for each byte fed
  char32_t last_character = 0;  // the character of the last kCharacter, when there is one
};

class Utf8DecoderCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8DecoderCases, EachByteGivesItsResult) {
  const DecodeCase& c = GetParam();
  Utf8Decoder decoder;
  std::vector<Result> results;
  char32_t last = 0;
  for (const char byte : c.bytes) {
    results.push_back(decoder.feed(static_cast<std::uint8_t>(byte)));
    if (results.back() == Result::kCharacter) {
      last = decoder.codePoint();
    }
  }
  EXPECT_EQ(results, c.results);
  EXPECT_EQ(last, c.last_character);
}

constexpr Result kC = Result::kCharacter;
constexpr Result kM = Result::kMore;

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8DecoderCases,
    ::testing::Values(
        DecodeCase{"AsciiIsACharacterOfItsOwn", "A", {kC}, U'A'},
        DecodeCase{"TwoBytes", "\xc3\xa9", {kM, kC}, 0xE9},
        DecodeCase{"ThreeBytes", "\xe2\x96\x91", {kM, kM, kC}, 0x2591},
        DecodeCase{"FourBytes", "\xf0\x9f\x98\x80", {kM, kM, kM, kC}, 0x1F600},
        DecodeCase{"LargestScalar", "\xf4\x8f\xbf\xbf", {kM, kM, kM, kC}, 0x10FFFF},
        DecodeCase{"ContinuationByteAloneIsStray", "\x80", {Result::kStray}},
        DecodeCase{"OverlongLeadsC0C1AreStray", "\xc0\xc1", {Result::kStray, Result::kStray}},
        DecodeCase{"LeadsPastF4AreStray", "\xf5\xff", {Result::kStray, Result::kStray}},
        DecodeCase{"NonContinuationBreaksOff",
                   "\xe2\x96"
                   "a",
                   {kM, kM, Result::kBrokenOff}},
        DecodeCase{"AfterBreakingOffANewCharacterStarts",
                   "\xe2z\xc3\xa9",
                   {kM, Result::kBrokenOff, kM, kC},
                   0xE9},
        DecodeCase{
            "OverlongThreeByteFormIsIllFormed", "\xe0\x80\xaf", {kM, kM, Result::kIllFormed}},
        DecodeCase{"OverlongFourByteFormIsIllFormed",
                   "\xf0\x8f\xbf\xbf",
                   {kM, kM, kM, Result::kIllFormed}},
        DecodeCase{"SurrogateIsIllFormed", "\xed\xa0\x80", {kM, kM, Result::kIllFormed}},
        DecodeCase{
            "PastTheLastScalarIsIllFormed", "\xf4\x90\x80\x80", {kM, kM, kM, Result::kIllFormed}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Utf8Decoder, ResetDropsTheCharacterInProgress) {
  Utf8Decoder decoder;
  EXPECT_EQ(decoder.feed(0xE2), Result::kMore);
  EXPECT_TRUE(decoder.inCharacter());
  decoder.reset();
  EXPECT_FALSE(decoder.inCharacter());
  EXPECT_EQ(decoder.feed(0x96), Result::kStray);
}

}  // namespace
}  // namespace zanfly
