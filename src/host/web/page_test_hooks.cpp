// Reading a screen's text back, and the program's first sound on virtual time.
#include "host/web/page_test_hooks.hpp"

#include <array>

#include "host/web/speaker_outbox.hpp"
#include "machine/cp437_font.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/speaker_timeline.hpp"
#include "process/process_start.hpp"

namespace zanfly {
namespace {

constexpr int kCell = 8;

char glyphCharacter(const AdapterSnapshot& screen, int row, int column) {
  Glyph seen{};
  for (int y = 0; y < kCell; ++y) {
    for (int x = 0; x < kCell; ++x) {
      const std::size_t at = static_cast<std::size_t>((row * kCell + y) * screen.info.pixel_width +
                                                      column * kCell + x);
      if (screen.pixels[at] != 0) {
        seen[static_cast<std::size_t>(y)] |= static_cast<std::uint8_t>(0x80 >> x);
      }
    }
  }
  const auto& font = cp437Font();
  for (std::size_t c = 0; c < font.size(); ++c) {
    if (font[c] == seen) {
      return c == 0 ? ' ' : static_cast<char>(c);
    }
  }
  return '?';
}

}  // namespace

std::string screenText(const AdapterSnapshot& screen) {
  std::string text;
  const int rows = screen.info.graphics ? screen.info.pixel_height / kCell : screen.info.rows;
  const int columns = screen.info.graphics ? screen.info.pixel_width / kCell : screen.info.columns;
  for (int row = 0; row < rows; ++row) {
    std::string line;
    for (int column = 0; column < columns; ++column) {
      line += screen.info.graphics
                  ? glyphCharacter(screen, row, column)
                  : static_cast<char>(
                        screen.cells[static_cast<std::size_t>(row * columns + column)].character);
    }
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    text += '\n';
  }
  return text;
}

std::vector<double> programForecast(MachineTime until) {
  VirtualClock clock;
  CgaAdapter adapter;
  KeyboardBuffer keyboard;
  SpeakerTimeline speaker;
  SpeakerOutbox outbox;
  const std::vector<std::string> environment;
  clock.scheduler().scheduleAt(until, [&clock](MachineTime) { clock.requestStop("enough"); });
  ProcessMachine machine{clock, adapter, keyboard, speaker, environment, nullptr, &outbox};
  try {
    runProcess(machine);
  } catch (const MachineStopped&) {
  }
  return {outbox.pending().begin(), outbox.pending().end()};
}

}  // namespace zanfly
