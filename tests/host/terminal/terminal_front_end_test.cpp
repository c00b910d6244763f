// The terminal front end on a pseudo-terminal pair of our own: what it writes when it takes and
// gives back the terminal, keys into the keyboard buffer, replies kept out of it.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "host/terminal/private/terminal_colors.hpp"
#include "host/terminal/private/terminal_front_end_impl.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/machine_clock.hpp"

namespace zanfly {
namespace {

class TerminalFrontEndTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(::tcgetattr(slave_, &before_), 0);
  }
  void TearDown() override {
    ::close(master_);
    ::close(slave_);
  }
  // Everything the front end has written so far.
  std::string written() {
    std::string bytes;
    char buffer[4096];
    pollfd readable{master_, POLLIN, 0};
    while (::poll(&readable, 1, 20) > 0) {
      const ssize_t count = ::read(master_, buffer, sizeof buffer);
      if (count <= 0) {
        break;
      }
      bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
  }
  void type(std::string_view bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  CgaAdapter adapter;
  KeyboardBuffer keyboard;
  VirtualClock clock;
};

TEST_F(TerminalFrontEndTest, TakesRawModesAndTheAlternateScreenAndGivesThemBack) {
  {
    TerminalFrontEnd front_end(slave_, slave_, ColorDepth::kTrueColor, TerminalPixels::kNone,
                               false);
    termios raw{};
    ::tcgetattr(slave_, &raw);
    EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    const std::string taken = written();
    EXPECT_NE(taken.find("\x1b[?1049h"), std::string::npos);
    EXPECT_NE(taken.find("\x1b[?25l"), std::string::npos);
    EXPECT_NE(taken.find("\x1b[c"), std::string::npos);  // the device attributes query
    front_end.attach(keyboard, clock);
    type("\x1b[?62;4c");
    front_end.pumpInput(std::chrono::milliseconds(100));
    front_end.finish(adapter.snapshot());
    const std::string given_back = written();
    EXPECT_NE(given_back.find("\x1b[?1049l"), std::string::npos);
    EXPECT_NE(given_back.find("\x1b[?25h"), std::string::npos);
  }
  termios after{};
  ::tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
  EXPECT_EQ(after.c_oflag, before_.c_oflag);
}

TEST_F(TerminalFrontEndTest, KeysReachTheBufferAndRepliesDoNot) {
  TerminalFrontEnd front_end(slave_, slave_, ColorDepth::k16, TerminalPixels::kNone, false);
  front_end.attach(keyboard, clock);
  type("a\x1b[?62;4c\x1b[24;80R\x03\x1b[1;5D");
  for (int i = 0; i < 5 && keyboard.size() < 3; ++i) {
    front_end.pumpInput(std::chrono::milliseconds(100));
    keyboard.admitTyped();  // as the machine does where a wait ends
  }
  EXPECT_EQ(keyboard.take(), (PcKey{'a', 0x1E}));
  EXPECT_EQ(keyboard.take(), (PcKey{3, 0x2E}));
  EXPECT_EQ(keyboard.take(), (PcKey{0, 115}));
  EXPECT_FALSE(keyboard.hasKey());
  front_end.finish(adapter.snapshot());
}

TEST_F(TerminalFrontEndTest, KittyKeyboardFlagsArePushedWhenAnsweredAndPoppedAtTheEnd) {
  TerminalFrontEnd front_end(slave_, slave_, ColorDepth::k16, TerminalPixels::kNone, false);
  front_end.attach(keyboard, clock);
  written();
  type("\x1b[?0u\x1b[?62c");
  front_end.pumpInput(std::chrono::milliseconds(100));
  EXPECT_NE(written().find("\x1b[>1u"), std::string::npos);
  front_end.finish(adapter.snapshot());
  EXPECT_NE(written().find("\x1b[<u"), std::string::npos);
}

TEST_F(TerminalFrontEndTest, AutoPixelsShowGraphicsAsSixelWhenTheTerminalHasSixel) {
  for (const auto pixels : {TerminalPixels::kAuto, TerminalPixels::kNone}) {
    TerminalFrontEnd front_end(slave_, slave_, ColorDepth::k16, pixels, false);
    front_end.attach(keyboard, clock);
    type("\x1b[?62;4c");  // device attributes: 4 is sixel graphics
    front_end.pumpInput(std::chrono::milliseconds(100));
    adapter.setMode(6);
    written();
    front_end.present(adapter.snapshot());
    const bool sixel = written().find("\x1bP0;1;0q") != std::string::npos;
    EXPECT_EQ(sixel, pixels == TerminalPixels::kAuto);
    front_end.finish(adapter.snapshot());
    written();
  }
}

// What the terminal answers decides how graphics show: the kitty graphics reply, sixel in the
// device attributes, or neither (cells).
struct PixelsCase {
  const char* name;
  const char* replies;
  const char* expected;     // in the bytes of the first graphics frame
  const char* not_written;  // nor this
};

class TerminalPixelsTable : public TerminalFrontEndTest,
                            public testing::WithParamInterface<PixelsCase> {};

TEST_P(TerminalPixelsTable, GraphicsShowAsTheTerminalAnswers) {
  // 100x30 cells of 10x20 pixels: the 4:3 picture on 77x29 cells, 773x579 pixels.
  winsize size{30, 100, 1000, 600};
  ASSERT_EQ(::ioctl(slave_, TIOCSWINSZ, &size), 0);
  TerminalFrontEnd front_end(slave_, slave_, ColorDepth::kTrueColor, TerminalPixels::kAuto, false);
  front_end.attach(keyboard, clock);
  const std::string queries = written();
  EXPECT_NE(queries.find("\x1b_Gi="), std::string::npos);  // the kitty graphics query
  type(GetParam().replies);
  front_end.pumpInput(std::chrono::milliseconds(100));
  adapter.setMode(6);
  written();
  front_end.present(adapter.snapshot());
  const std::string frame = written();
  EXPECT_NE(frame.find(GetParam().expected), std::string::npos) << frame.substr(0, 200);
  EXPECT_EQ(frame.find(GetParam().not_written), std::string::npos) << frame.substr(0, 200);
  front_end.finish(adapter.snapshot());
}

const PixelsCase kPixelsCases[] = {
    {"KittyReplyOk", "\x1b_Gi=5914959;OK\x1b\\\x1b[?62;4c",
     "\x1b_Ga=T,f=100,i=5914958,p=1,q=2,C=1,c=77,r=29,", "\x1bP0;1;0q"},
    {"SixelOnly", "\x1b[?62;4c", "\x1bP0;1;0q\"1;1;773;579", "\x1b_Ga=T"},
    {"KittyReplyError", "\x1b_Gi=5914959;ENOTSUPPORTED:no\x1b\\\x1b[?62;22c", "\x1b[?2026h",
     "\x1b_Ga=T"},
    {"Neither", "\x1b[?62;22c", "\x1b[?2026h", "\x1bP0;1;0q"},
};

INSTANTIATE_TEST_SUITE_P(Replies, TerminalPixelsTable, testing::ValuesIn(kPixelsCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The probe: a double-width line of 41 spaces on an 80-column terminal, then the cursor
// position. Where the line held 40 the cursor stopped at column 40, and 40-column modes use
// double-width lines; where it did not (column 42), the spaced form.
TEST_F(TerminalFrontEndTest, DoubleWidthProbeDecidesHowFortyColumnsShow) {
  winsize size{25, 80, 0, 0};
  ASSERT_EQ(::ioctl(slave_, TIOCSWINSZ, &size), 0);
  for (const bool works : {true, false}) {
    TerminalFrontEnd front_end(slave_, slave_, ColorDepth::k16, TerminalPixels::kNone, false);
    front_end.attach(keyboard, clock);
    const std::string queries = written();
    EXPECT_NE(queries.find("\x1b#6" + std::string(41, ' ') + "\x1b[6n\x1b#5"), std::string::npos);
    type(works ? "\x1b[1;40R\x1b[?62c" : "\x1b[1;42R\x1b[?62c");
    front_end.pumpInput(std::chrono::milliseconds(100));
    adapter.setMode(1);
    {
      CgaAdapter::Edit edit(adapter);
      edit.setCell(0, 0, TextCell{'O', 7});
      edit.setCell(0, 1, TextCell{'K', 7});
    }
    front_end.present(adapter.snapshot());
    const std::string frame = written();
    EXPECT_EQ(frame.find("\x1b#6") != std::string::npos, works) << works;
    EXPECT_EQ(
        frame.find("O\x1b[1CK") != std::string::npos || frame.find("O K") != std::string::npos,
        !works)
        << works;
    EXPECT_EQ(frame.find("OK") != std::string::npos, works) << works;
    front_end.finish(adapter.snapshot());
    written();
  }
}

// Where the environment leaves the colours open, what the terminal answers decides them: the
// reveal's brown on green (attribute 0x26) as direct colour, as 256 colours, as the nearest of
// the terminal's own 16 colours, or as the usual 16 when it answers nothing.
struct ColorCase {
  const char* name;
  std::string replies;   // before the device attributes
  std::string expected;  // in the first frame's bytes
};

// xterm's 16 colours as it answers OSC 4, each in a reply of its own.
std::string xtermPaletteReplies() {
  static const char* const kColors[16] = {
      "0000/0000/0000", "cdcd/0000/0000", "0000/cdcd/0000", "cdcd/cdcd/0000",
      "0000/0000/eeee", "cdcd/0000/cdcd", "0000/cdcd/cdcd", "e5e5/e5e5/e5e5",
      "7f7f/7f7f/7f7f", "ffff/0000/0000", "0000/ffff/0000", "ffff/ffff/0000",
      "5c5c/5c5c/ffff", "ffff/0000/ffff", "0000/ffff/ffff", "ffff/ffff/ffff"};
  std::string replies;
  for (int i = 0; i < 16; ++i) {
    replies += "\x1b]4;" + std::to_string(i) + ";rgb:" + kColors[i] + (i % 2 ? "\x07" : "\x1b\\");
  }
  return replies;
}

class TerminalColorTable : public TerminalFrontEndTest,
                           public testing::WithParamInterface<ColorCase> {};

TEST_P(TerminalColorTable, TheRevealShowsInTheColoursTheTerminalAnswers) {
  TerminalFrontEnd front_end(slave_, slave_, ColorDepth::k16, TerminalPixels::kNone, false);
  front_end.attach(keyboard, clock);
  const std::string queries = written();
  EXPECT_NE(queries.find("\x1bP+q524742\x1b\\"), std::string::npos);
  EXPECT_NE(queries.find("\x1b]4;0;?;1;?"), std::string::npos);
  EXPECT_LT(queries.find("\x1bP$qm"), queries.find("\x1b[c"));
  type(GetParam().replies + "\x1b[?62c");
  for (int i = 0; i < 3; ++i) {
    front_end.pumpInput(std::chrono::milliseconds(50));
  }
  adapter.setMode(1);
  {
    CgaAdapter::Edit edit(adapter);
    edit.fillCells(TextCell{'A', 0x26});
  }
  written();
  front_end.present(adapter.snapshot());
  const std::string frame = written();
  EXPECT_NE(frame.find(GetParam().expected), std::string::npos) << frame.substr(0, 300);
  EXPECT_FALSE(keyboard.hasKey());  // no reply became a key
  front_end.finish(adapter.snapshot());
}

const ColorCase kColorCases[] = {
    {"DirectColourCapability", "\x1bP1+r524742=38\x1b\\\x1bP0+r5463\x1b\\",
     "38;2;170;85;0;48;2;0;170;0m"},
    {"PenKeptTheDirectColour", "\x1bP0+r524742\x1b\\\x1bP1$r0;38:2::1:2:3m\x1b\\",
     "38;2;170;85;0;48;2;0;170;0m"},
    {"TwoHundredFiftySixOnly", "\x1bP1+r636F6C6F7273=323536\x1b\\\x1bP1$r0;38;5;16m\x1b\\",
     "38;5;" + std::to_string(nearest256(6)) + ";48;5;" + std::to_string(nearest256(2)) + "m"},
    // The palette's nearest to brown is its red: 2.7:1 on its green where its yellow has 1.3:1.
    {"SixteenWithThePalette", xtermPaletteReplies(), ";31;42m"},
    {"NoAnswer", "", ";33;42m"},
};

INSTANTIATE_TEST_SUITE_P(Replies, TerminalColorTable, testing::ValuesIn(kColorCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A sixel picture on a 16-colour terminal: its margin is the border colour as the terminal's
// palette shows it, and the picture's pixels of that colour take the same, so that no two-tone
// frame shows; where the palette is not told, the picture keeps the CGA colour.
TEST_F(TerminalFrontEndTest, TheSixelMarginAndThePicturesBorderColourAreOneColour) {
  for (const bool told : {true, false}) {
    TerminalFrontEnd front_end(slave_, slave_, ColorDepth::k16, TerminalPixels::kAuto, false);
    front_end.attach(keyboard, clock);
    written();
    type((told ? xtermPaletteReplies() : std::string()) + "\x1b[?62;4c");
    for (int i = 0; i < 3; ++i) {
      front_end.pumpInput(std::chrono::milliseconds(50));
    }
    adapter.setMode(4);
    adapter.setBackgroundColor(2);  // green, the border too
    written();
    front_end.present(adapter.snapshot());
    const std::string frame = written();
    EXPECT_NE(frame.find("\x1b[0;42m\x1b[2J"), std::string::npos) << told;
    // xterm's green is 0,205,0: 80 % where the CGA's 0,170,0 is 66 %.
    EXPECT_NE(frame.find(told ? "#2;2;0;80;0" : "#2;2;0;66;0"), std::string::npos)
        << told << " " << frame.substr(0, 200);
    front_end.finish(adapter.snapshot());
    written();
  }
}

TEST_F(TerminalFrontEndTest, ColoursTheEnvironmentSettlesAreNotAsked) {
  for (const ColorDepth depth : {ColorDepth::kTrueColor, ColorDepth::kNoColor}) {
    TerminalFrontEnd front_end(slave_, slave_, depth, TerminalPixels::kNone, false);
    front_end.attach(keyboard, clock);
    const std::string queries = written();
    EXPECT_EQ(queries.find("\x1bP"), std::string::npos);
    EXPECT_EQ(queries.find("\x1b]4"), std::string::npos);
    type("\x1b[?62c");
    front_end.pumpInput(std::chrono::milliseconds(50));
    front_end.finish(adapter.snapshot());
    written();
  }
}

TEST_F(TerminalFrontEndTest, LastTextScreenIsPrintedOnTheNormalScreen) {
  TerminalFrontEnd front_end(slave_, slave_, ColorDepth::k16, TerminalPixels::kNone, false);
  front_end.attach(keyboard, clock);
  type("\x1b[?62c");
  front_end.pumpInput(std::chrono::milliseconds(100));
  {
    CgaAdapter::Edit edit(adapter);
    const std::string report = "Error 76 at pgm-ctr: 330";
    for (std::size_t i = 0; i < report.size(); ++i) {
      edit.setCell(2, static_cast<int>(i), TextCell{static_cast<std::uint8_t>(report[i]), 7});
    }
  }
  written();
  front_end.finish(adapter.snapshot());
  const std::string bytes = written();
  const auto main_screen = bytes.find("\x1b[?1049l");
  ASSERT_NE(main_screen, std::string::npos);
  // After the main screen is back, the report alone (output processing turns \n into \r\n).
  EXPECT_EQ(bytes.substr(main_screen + 8), "Error 76 at pgm-ctr: 330\r\n");
}

// A frame that comes sooner than one display refresh after the last is owed. Where no present
// comes after it (the program drew its last change), the session's timer ends the main thread's
// long wait when the frame is due, and the redraw then sends it; no input or wake-up is needed.
TEST_F(TerminalFrontEndTest, AnOwedFrameIsSentWhenItsTimeComesWithoutAnotherPresent) {
  TerminalFrontEnd front_end(slave_, slave_, ColorDepth::k16, TerminalPixels::kNone, false);
  front_end.attach(keyboard, clock);
  type("\x1b[?62c");
  front_end.pumpInput(std::chrono::milliseconds(100));
  written();
  const AdapterSnapshot first = adapter.snapshot();
  {
    CgaAdapter::Edit edit(adapter);
    edit.setCell(5, 10, TextCell{'Z', 7});
  }
  const AdapterSnapshot late = adapter.snapshot();
  front_end.present(first);
  front_end.present(late);  // within a refresh of the last: owed
  EXPECT_EQ(written().find('Z'), std::string::npos);
  const auto before = std::chrono::steady_clock::now();
  front_end.pumpInput(std::chrono::seconds(10));
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  ASSERT_TRUE(front_end.wantsRedraw());
  front_end.present(late);
  EXPECT_NE(written().find('Z'), std::string::npos);
  front_end.finish(late);
  written();
}

}  // namespace
}  // namespace zanfly
