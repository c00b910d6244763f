// The test terminal model's escape-sequence interpreter.
#include "screen_model.hpp"

#include <algorithm>
#include <stdexcept>

#include "encoding/cp437_unicode.hpp"

namespace zanfly::testing_terminal {
namespace {

std::vector<int> numbers(std::string_view text) {
  std::vector<int> values(1, 0);
  for (const char c : text) {
    if (c == ';') {
      values.push_back(0);
    } else if (c >= '0' && c <= '9') {
      values.back() = values.back() * 10 + (c - '0');
    }
  }
  return values;
}

}  // namespace

void ScreenModel::apply(std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte == 0x1B && at + 2 < bytes.size() && bytes[at + 1] == '#' &&
        (bytes[at + 2] >= '3' && bytes[at + 2] <= '6')) {
      // The line changes width (single, double width, or a double-size line's top or bottom
      // half) and loses what it showed.
      line_[static_cast<std::size_t>(row_)] = bytes[at + 2];
      for (int column = 0; column < columns_; ++column) {
        cells_[static_cast<std::size_t>(row_) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(column)] = ModelCell{};
      }
      column_ = std::min(column_, lineColumns() - 1);
      at += 3;
      continue;
    }
    if (byte == 0x1B) {
      if (at + 1 >= bytes.size() || bytes[at + 1] != '[') {
        throw std::runtime_error("unexpected escape");
      }
      std::size_t end = at + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) {
        ++end;
      }
      csi(bytes.substr(at + 2, end - at - 2), bytes[end]);
      at = end + 1;
      continue;
    }
    if (byte < 0x20) {
      throw std::runtime_error("unexpected control byte");
    }
    std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    char32_t code_point = length == 1 ? byte : static_cast<char32_t>(byte & (0x3F >> (length - 1)));
    for (std::size_t i = 1; i < length; ++i) {
      code_point = (code_point << 6) | (static_cast<unsigned char>(bytes[at + i]) & 0x3F);
    }
    at += length;
    if (row_ < rows_ && column_ < lineColumns()) {
      ModelCell cell = pen_;
      cell.symbol = code_point;
      cells_[static_cast<std::size_t>(row_) * static_cast<std::size_t>(columns_) +
             static_cast<std::size_t>(column_)] = cell;
      ++cells_written_;
    }
    if (column_ < lineColumns() - 1) {
      ++column_;  // autowrap is off: the cursor stays in the last column
    }
  }
}

std::string ScreenModel::rowText(int row) const {
  std::string text;
  for (int column = 0; column < columns_; ++column) {
    appendUtf8(text, at(row, column).symbol);
  }
  return text;
}

void ScreenModel::csi(std::string_view parameters, char final_byte) {
  if (!parameters.empty() && parameters.front() == '?') {
    if (parameters == "?25") {
      cursor_visible_ = final_byte == 'h';
    }
    return;
  }
  const auto values = numbers(parameters);
  switch (final_byte) {
    case 'H':
      row_ = std::min(rows_, std::max(1, values[0])) - 1;
      column_ = std::min(lineColumns(), values.size() > 1 ? std::max(1, values[1]) : 1) - 1;
      break;
    case 'C': column_ = std::min(lineColumns() - 1, column_ + std::max(1, values[0])); break;
    case 'm': sgr(parameters); break;
    case 'K':  // the whole line (the canvas asks for no other part)
      for (int column = 0; column < columns_; ++column) {
        cells_[static_cast<std::size_t>(row_) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(column)] = ModelCell{};
      }
      break;
    case 'q': break;  // cursor shape
    default: throw std::runtime_error("unexpected CSI final");
  }
}

void ScreenModel::sgr(std::string_view parameters) {
  const auto values = numbers(parameters);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (v == 0) {
      pen_ = ModelCell{};
    } else if (v == 5) {
      pen_.blink = true;
    } else if (v == 25) {
      pen_.blink = false;
    } else if (v == 7) {
      pen_.reverse = true;
    } else if (v == 27) {
      pen_.reverse = false;
    } else if ((v == 38 || v == 48) && i + 1 < values.size()) {
      std::uint32_t color = 0;
      if (values[i + 1] == 2) {
        color = static_cast<std::uint32_t>((values[i + 2] << 16) | (values[i + 3] << 8) |
                                           values[i + 4]);
        i += 4;
      } else {
        color = static_cast<std::uint32_t>(0x1000000 + values[i + 2]);
        i += 2;
      }
      (v == 38 ? pen_.foreground : pen_.background) = color;
    } else if ((v >= 30 && v <= 37) || (v >= 90 && v <= 97)) {
      pen_.foreground = static_cast<std::uint32_t>(0x1000000 + (v >= 90 ? v - 90 + 8 : v - 30));
    } else if ((v >= 40 && v <= 47) || (v >= 100 && v <= 107)) {
      pen_.background = static_cast<std::uint32_t>(0x1000000 + (v >= 100 ? v - 100 + 8 : v - 40));
    }
  }
}

}  // namespace zanfly::testing_terminal
