// The pixel protocols send what changed: after the first picture, the terminal front end sends
// kitty's image edits or sixel images of the changed cells, and the pictures those streams
// decode to are the pictures of whole sends, pixel for pixel, at a fraction of the bytes.
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "display/display_services.hpp"
#include "host/terminal/private/terminal_front_end_impl.hpp"
#include "machine/cga_adapter.hpp"
#include "machine/cga_look.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/machine_clock.hpp"

namespace zanfly {
namespace {

constexpr int kColumns = 100;
constexpr int kRows = 30;
constexpr int kCellWidth = 10;
constexpr int kCellHeight = 20;

// What a terminal of 100x30 cells of 10x20 pixels shows: its pixels, 0xRRGGBB.
struct Screen {
  int width = kColumns * kCellWidth;
  int height = kRows * kCellHeight;
  std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(
      static_cast<std::size_t>(kColumns * kCellWidth * kRows * kCellHeight), 0xFFFFFFFFu);
  int row = 0;  // the cursor, from 0
  int column = 0;
  std::vector<std::uint32_t> kitty;  // kitty's image, at its own size
  int kitty_width = 0;
  int kitty_height = 0;

  void put(int x, int y, std::uint32_t rgb) {
    if (x >= 0 && y >= 0 && x < width && y < height) {
      pixels[static_cast<std::size_t>(y * width + x)] = rgb;
    }
  }
};

std::string base64Decode(std::string_view text) {
  std::string out;
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    int value = -1;
    if (c >= 'A' && c <= 'Z')
      value = c - 'A';
    if (c >= 'a' && c <= 'z')
      value = c - 'a' + 26;
    if (c >= '0' && c <= '9')
      value = c - '0' + 52;
    if (c == '+')
      value = 62;
    if (c == '/')
      value = 63;
    if (value < 0)
      continue;
    group = (group << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return out;
}

// A PNG as 0xRRGGBB pixels, through libpng.
std::vector<std::uint32_t> decodePng(const std::string& bytes, int& width, int& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_NE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()), 0);
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  EXPECT_NE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr), 0);
  width = static_cast<int>(image.width);
  height = static_cast<int>(image.height);
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    out.push_back((std::uint32_t{rgb[i]} << 16) | (std::uint32_t{rgb[i + 1]} << 8) | rgb[i + 2]);
  }
  return out;
}

// One sixel image at the cursor: palette, colours, sixels, repeats, carriage returns, new lines.
void decodeSixel(Screen& screen, std::string_view body) {
  std::vector<std::uint32_t> palette(256, 0);
  const int x0 = screen.column * kCellWidth;
  int x = 0;
  int band = 0;
  std::uint32_t colour = 0;
  const auto number = [&](std::size_t& at) {
    int value = 0;
    while (at < body.size() && body[at] >= '0' && body[at] <= '9') {
      value = value * 10 + (body[at++] - '0');
    }
    return value;
  };
  std::size_t at = body.find('q') + 1;
  while (at < body.size()) {
    const char c = body[at];
    if (c == '"') {  // raster attributes
      ++at;
      for (int i = 0; i < 4; ++i) {
        number(at);
        if (at < body.size() && body[at] == ';')
          ++at;
      }
    } else if (c == '#') {
      ++at;
      const int index = number(at);
      if (at < body.size() && body[at] == ';') {
        ++at;
        number(at);  // 2: RGB in percent
        std::uint32_t rgb = 0;
        for (int i = 0; i < 3; ++i) {
          ++at;
          rgb = (rgb << 8) | static_cast<std::uint32_t>(std::lround(number(at) * 255.0 / 100.0));
        }
        palette[static_cast<std::size_t>(index)] = rgb;
      }
      colour = palette[static_cast<std::size_t>(index)];
    } else if (c == '$') {
      x = 0;
      ++at;
    } else if (c == '-') {
      x = 0;
      ++band;
      ++at;
    } else if (c == '!' || (c >= 63 && c <= 126)) {
      int count = 1;
      if (c == '!') {
        ++at;
        count = number(at);
      }
      const int bits = body[at++] - 63;
      for (int i = 0; i < count; ++i, ++x) {
        for (int k = 0; k < 6; ++k) {
          if ((bits >> k & 1) != 0) {
            screen.put(x0 + x, screen.row * kCellHeight + band * 6 + k, colour);
          }
        }
      }
    } else {
      ++at;
    }
  }
}

// Shows what the stream's kitty image holds where the front end placed it: scaled to the cells
// as kitty does (nearest pixel is enough to compare two streams of the same placement).
void decodeKitty(Screen& screen, std::string_view keys, const std::string& data) {
  int width = 0;
  int height = 0;
  const std::vector<std::uint32_t> part = decodePng(data, width, height);
  const auto key = [&](std::string_view name) {
    const std::string look = std::string(name) + "=";
    const auto found = keys.find(look);
    return found == std::string_view::npos
               ? 0
               : std::stoi(std::string(keys.substr(found + look.size())));
  };
  if (keys.find("a=T") != std::string_view::npos) {
    screen.kitty = part;
    screen.kitty_width = width;
    screen.kitty_height = height;
  } else {
    const int x0 = key(",x");
    const int y0 = key(",y");
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        screen.kitty[static_cast<std::size_t>((y0 + y) * screen.kitty_width + x0 + x)] =
            part[static_cast<std::size_t>(y * width + x)];
      }
    }
  }
}

Screen decode(const std::string& stream) {
  Screen screen;
  std::string kitty_keys;
  std::string kitty_data;
  for (std::size_t at = 0; at < stream.size();) {
    if (stream.compare(at, 2, "\x1b[") == 0) {
      const std::size_t end = stream.find_first_of("ABCDHJKhlmnqtuc", at + 2);
      if (end != std::string::npos && stream[end] == 'H') {
        const std::string args = stream.substr(at + 2, end - at - 2);
        const auto semicolon = args.find(';');
        screen.row = std::stoi(args.substr(0, semicolon)) - 1;
        screen.column = std::stoi(args.substr(semicolon + 1)) - 1;
      }
      at = end == std::string::npos ? stream.size() : end + 1;
    } else if (stream.compare(at, 2, "\x1bP") == 0) {
      const std::size_t end = stream.find("\x1b\\", at);
      decodeSixel(screen, std::string_view(stream).substr(at, end - at));
      at = end + 2;
    } else if (stream.compare(at, 3, "\x1b_G") == 0) {
      const std::size_t end = stream.find("\x1b\\", at);
      const std::string command = stream.substr(at + 3, end - at - 3);
      const auto semicolon = command.find(';');
      const std::string keys = command.substr(0, semicolon);
      if (keys.find("a=") != std::string::npos) {
        kitty_keys = keys;
        kitty_data.clear();
      }
      kitty_data += command.substr(semicolon + 1);
      if (keys.find("m=0") != std::string::npos && kitty_keys.find("a=d") == std::string::npos &&
          kitty_keys.find("a=q") == std::string::npos) {
        decodeKitty(screen, kitty_keys, base64Decode(kitty_data));
      }
      at = end + 2;
    } else {
      ++at;
    }
  }
  return screen;
}

class PixelUpdatesTest : public testing::TestWithParam<TerminalPixels> {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_col = kColumns;
    size.ws_row = kRows;
    size.ws_xpixel = kColumns * kCellWidth;
    size.ws_ypixel = kRows * kCellHeight;
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    startReading();
  }
  void TearDown() override {
    stop_ = true;
    if (reader_.joinable()) {
      reader_.join();
    }
    ::close(master_);
    ::close(slave_);
  }
  // Reads the terminal's side on a thread of its own, so that a large frame never blocks the
  // front end's write.
  void startReading() {
    reader_ = std::thread([this] {
      char buffer[65536];
      while (!stop_) {
        pollfd readable{master_, POLLIN, 0};
        if (::poll(&readable, 1, 10) <= 0) {
          continue;
        }
        std::lock_guard lock(mutex_);  // held while the bytes are on their way to read_
        const ssize_t count = ::read(master_, buffer, sizeof buffer);
        if (count <= 0) {
          return;
        }
        read_.append(buffer, static_cast<std::size_t>(count));
      }
    });
  }
  // Everything written since the last call (once the terminal's side has gone quiet).
  std::string written() {
    for (;;) {
      std::lock_guard lock(mutex_);
      pollfd readable{master_, POLLIN, 0};
      if (::poll(&readable, 1, 0) == 0) {  // nothing unread, nothing on its way
        return std::exchange(read_, {});
      }
    }
  }
  // Shows `snapshot` once the front end takes a frame again (pixel frames come ten a second).
  void show(TerminalFrontEnd& front_end, const AdapterSnapshot& snapshot) {
    front_end.present(snapshot);
    for (int i = 0; i < 20 && front_end.bytesWritten() == before_; ++i) {
      front_end.pumpInput(std::chrono::milliseconds(50));  // until the owed frame is due
      if (front_end.wantsRedraw()) {
        front_end.present(snapshot);
      }
    }
    before_ = front_end.bytesWritten();
  }
  // The alarm's circle of radius `r` around (250, 100), as the program draws it.
  void ring(int r) { display_.drawCircle(250, 100, static_cast<float>(r)); }

  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string read_;
  std::uint64_t before_ = 0;
  CgaAdapter adapter_;
  DisplayServices display_{adapter_};
  KeyboardBuffer keyboard_;
  VirtualClock clock_;
};

TEST_P(PixelUpdatesTest, ChangedPartsDecodeToTheWholePicture) {
  display_.initDisplay();
  display_.setScreenMode(2);
  for (int r = 10; r < 150; ++r) {  // the alarm a few seconds in
    ring(r);
  }
  std::string partial;
  std::vector<std::size_t> frame_bytes;
  {
    TerminalFrontEnd front_end(slave_, slave_, ColorDepth::kTrueColor, GetParam(), false);
    front_end.attach(keyboard_, clock_);
    written();  // the queries
    show(front_end, adapter_.snapshot());
    partial += written();
    for (const int r : {150, 151, 152, 153}) {
      ring(r);
      show(front_end, adapter_.snapshot());
      const std::string frame = written();
      frame_bytes.push_back(frame.size());
      partial += frame;
    }
  }
  std::string whole;
  {
    TerminalFrontEnd front_end(slave_, slave_, ColorDepth::kTrueColor, GetParam(), false);
    front_end.attach(keyboard_, clock_);
    written();
    before_ = 0;
    show(front_end, adapter_.snapshot());
    whole = written();
  }
  const Screen from_parts = decode(partial);
  const Screen from_whole = decode(whole);
  ASSERT_EQ(from_parts.pixels.size(), from_whole.pixels.size());
  EXPECT_TRUE(from_parts.pixels == from_whole.pixels);
  EXPECT_TRUE(from_parts.kitty == from_whole.kitty);
  if (GetParam() == TerminalPixels::kKitty) {
    EXPECT_EQ(from_whole.kitty_width, 640);
  }
  for (const std::size_t bytes : frame_bytes) {
    EXPECT_LT(bytes, whole.size()) << "a ring's frame sends less than the picture";
  }
}

INSTANTIATE_TEST_SUITE_P(Protocols, PixelUpdatesTest,
                         testing::Values(TerminalPixels::kKitty, TerminalPixels::kSixel),
                         [](const auto& param_info) {
                           return param_info.param == TerminalPixels::kKitty ? "Kitty" : "Sixel";
                         });

}  // namespace
}  // namespace zanfly
