// Text echoed from outside in zanfly's messages: control bytes shown escaped, printable text
// (UTF-8 included) as it is, and so in the messages of a bad option.
#include "encoding/printable_text.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/shell_run.hpp"

namespace zanfly {
namespace {

TEST(PrintableText, ControlBytesShowEscapedAndPrintableTextAsItIs) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"plain C:\\DOS and ~", "plain C:\\DOS and ~"},
      {"x\x1b]0;pwned\x07y", "x\\x1B]0;pwned\\x07y"},
      {std::string("nul\0tab\tdel\x7f", 12), "nul\\x00tab\\x09del\\x7F"},
      {"gr\xc3\xbc\xc3\x9f \xe2\x96\x88 \xf0\x9f\x98\x80",
       "gr\xc3\xbc\xc3\x9f \xe2\x96\x88 \xf0\x9f\x98\x80"},
      {"c1 \xc2\x9b"
       "31m",
       "c1 \\xC2\\x9B31m"},  // CSI as a C1 control in UTF-8
      {"lone \x9b"
       "2J",
       "lone \\x9B2J"},                      // CSI as one byte
      {"cut \xe2\x96", "cut \\xE2\\x96"},    // a sequence cut short
      {"long \xc0\xaf", "long \\xC0\\xAF"},  // an overlong '/'
      {"surrogate \xed\xa0\x80", "surrogate \\xED\\xA0\\x80"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(printableText(c.text), c.shown);
  }
}

TEST(PrintableText, ABadOptionsArgumentIsEchoedWithItsControlBytesEscaped) {
  const auto run = zanfly::testing::runShell(std::string(ZANFLY_BINARY_DIR) +
                                             "/zanfly --display \"$(printf 'x\\033]0;pwned\\007')\""
                                             " </dev/null 2>&1");
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("x\\x1B]0;pwned\\x07"), std::string::npos) << run.output;
}

// Every message that echoes a path or a value: the closing line of a recording, the hint
// about an interpreter that could not start, a video that cannot be written.
TEST(PrintableText, EveryMessageEchoingAPathShowsItsControlBytesEscaped) {
  const std::string zanfly = std::string(ZANFLY_BINARY_DIR) + "/zanfly";
  const std::string title = "$(printf 'x\\033]2;PWN\\007')";
  const std::string dir = "/tmp/zanfly-escaped-" + std::to_string(::getpid());
  const std::string cases[] = {
      "COMSPEC=/nonexistent " + zanfly + " --display headless --fast --keys 1:a,2:b --record \"" +
          dir + title + "\"",
      "COMSPEC=\"/nonexistent/" + title + "\" " + zanfly +
          " --display headless --fast --keys 1:a,2:b",
      zanfly + " --display headless --fast --keys 1:a,2:b --video \"/nonexistent/" + title +
          "/v.mp4\"",
  };
  for (const std::string& command : cases) {
    const auto run = zanfly::testing::runShell("env " + command + " </dev/null 2>&1");
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << command << "\n" << run.output;
    EXPECT_EQ(run.output.find('\a'), std::string::npos) << command << "\n" << run.output;
    EXPECT_NE(run.output.find("x\\x1B]2;PWN\\x07"), std::string::npos) << command << "\n"
                                                                       << run.output;
  }
  zanfly::testing::runShell("rm -rf " + dir + "x*");
}

}  // namespace
}  // namespace zanfly
