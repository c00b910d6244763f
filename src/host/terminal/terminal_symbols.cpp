// The --symbols list, read apart from the terminal itself: every host's options take it.
#include <string_view>

#include "host/terminal/terminal_front_end.hpp"

namespace zanfly {

std::optional<TerminalSymbols> parseTerminalSymbols(std::string_view list) {
  TerminalSymbols symbols{false, false, false};
  while (!list.empty()) {
    const auto comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    if (item == "blocks") {
      symbols.blocks = true;
    } else if (item == "braille") {
      symbols.braille = true;
    } else if (item == "sextants") {
      symbols.sextants = true;
    } else if (item == "all") {
      symbols = TerminalSymbols{true, true, true};
    } else {
      return std::nullopt;
    }
    list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
  }
  return symbols;
}

}  // namespace zanfly
