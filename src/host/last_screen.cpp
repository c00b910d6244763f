// The last screen's rows in UTF-8.
#include "host/last_screen.hpp"

#include <vector>

#include "encoding/cp437_unicode.hpp"
#include "machine/screen_reading.hpp"

namespace zanfly {

std::string lastScreenText(const AdapterSnapshot& last) {
  const std::vector<std::vector<std::uint8_t>> rows = shownRows(last);
  std::size_t first = 0;
  while (first < rows.size() && rows[first].empty()) {
    ++first;
  }
  std::size_t end = rows.size();
  while (end > first && rows[end - 1].empty()) {
    --end;
  }
  std::string text;
  for (std::size_t i = first; i < end; ++i) {
    for (const std::uint8_t character : rows[i]) {
      appendCp437AsUtf8(text, character);
    }
    text += '\n';
  }
  return text;
}

}  // namespace zanfly
