// DOS names for host entries: which names stand as they are, how the others are shortened and
// kept unique, and how host characters reach code page 437.
#include "command/dos_names.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "command/cp437.hpp"

namespace zanfly {
namespace {

using Names = std::vector<std::string>;

Names shortTexts(const Names& host_names) {
  Names texts;
  for (const ShortName& name : assignShortNames(host_names)) {
    texts.push_back(name.text());
  }
  return texts;
}

struct ShorteningCase {
  Names host_names;
  Names expected;
};

TEST(DosNames, DosNamesStandUpperCasedAndOthersAreShortenedUniquely) {
  const ShorteningCase cases[] = {
      {{"readme.txt"}, {"README.TXT"}},
      {{"COMMAND.COM", "a", "12345678.123"}, {"COMMAND.COM", "A", "12345678.123"}},
      {{"README.TXT", "readme.txt"}, {"README.TXT", "README~1.TXT"}},
      {{"Long File Name.text"}, {"LONG_F~1.TEX"}},
      {{"longfilename1", "longfilename2"}, {"LONGFI~1", "LONGFI~2"}},
      {{"longfilename", "LONGFI~1"}, {"LONGFI~2", "LONGFI~1"}},
      {{".profile"}, {"PROFIL~1"}},
      {{"a.b.c"}, {"A_B~1.C"}},
      {{"archive.tar.gz"}, {"ARCHIV~1.GZ"}},
      {{"x+y=z"}, {"X_Y_Z~1"}},
      {{"name."}, {"NAME~1"}},
      {{"..."}, {"_~1"}},
      {{"caf\xc3\xa9.txt"}, {"CAF\x90.TXT"}},
      {{"\xe6\x97\xa5\xe6\x9c\xac.txt"}, {"__~1.TXT"}},
      {{"bad\xff.txt"}, {"BAD_~1.TXT"}},
      {{"abcdefghij1", "abcdefghij2", "abcdefghij3", "abcdefghij4", "abcdefghij5", "abcdefghij6",
        "abcdefghij7", "abcdefghij8", "abcdefghij9", "abcdefghij10"},
       {"ABCDEF~1", "ABCDEF~2", "ABCDEF~3", "ABCDEF~4", "ABCDEF~5", "ABCDEF~6", "ABCDEF~7",
        "ABCDEF~8", "ABCDEF~9", "ABCDE~10"}},
  };
  for (const ShorteningCase& c : cases) {
    EXPECT_EQ(shortTexts(c.host_names), c.expected) << c.host_names.front();
  }
}

TEST(DosNames, PaddedFormFillsTheTwelveNameColumns) {
  EXPECT_EQ((ShortName{"README", "TXT"}.padded()), "README   TXT");
  EXPECT_EQ((ShortName{"WORK", ""}.padded()), "WORK        ");
  EXPECT_EQ((ShortName{"..", ""}.padded()), "..          ");
}

TEST(DosNames, TypedNamesCompareInUpperCaseWithoutATrailingDot) {
  EXPECT_EQ(normaliseTypedName("readme.txt"), "README.TXT");
  EXPECT_EQ(normaliseTypedName("work."), "WORK");
  EXPECT_EQ(normaliseTypedName(".."), "..");
  EXPECT_EQ(normaliseTypedName("caf\x82"), "CAF\x90");
}

TEST(Cp437, HostTextBecomesCodePage437WithUnderscoresForTheRest) {
  EXPECT_EQ(utf8ToCp437("caf\xc3\xa9 \xc2\xbd \xe2\x96\x91"), "caf\x82 \xab \xb0");
  EXPECT_EQ(utf8ToCp437("\xe2\x82\xac"), "_");  // the euro sign has no place in it
  EXPECT_EQ(utf8ToCp437("a\x01z"), "a_z");      // control codes are never passed
  EXPECT_EQ(utf8ToCp437("\xff\xc3"), "__");     // malformed UTF-8, byte by byte
  EXPECT_EQ(utf8ToCp437("\xc0\xaf"), "__");     // an overlong "/"
  EXPECT_EQ(utf8ToCp437("\xf0\x9f\x98\x80!"), "_!");
}

}  // namespace
}  // namespace zanfly
