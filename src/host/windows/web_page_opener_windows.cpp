// Opening the web page on Windows: handed to the desktop's browser through the shell.
#include <string_view>
#include <system_error>

#include "host/command_process/web_page_opener.hpp"
#include "host/windows/private/wide_text.hpp"

// shellapi.h after windows.h.
#include <shellapi.h>

namespace zanfly {

std::string fileUrl(const std::filesystem::path& path) {
  constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string url = "file:///";
  for (char c : path.string()) {
    c = c == '\\' ? '/' : c;
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                       byte == '~' || byte == '/' || byte == ':';
    if (plain) {
      url += c;
    } else {
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  return url;
}

std::filesystem::path firstExisting(const std::vector<std::filesystem::path>& places) {
  for (const auto& place : places) {
    std::error_code error;
    if (std::filesystem::is_regular_file(place, error)) {
      return place;
    }
  }
  return {};
}

bool openWebPage(const std::filesystem::path& page, std::FILE* out) {
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", page.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) {
    return true;
  }
  std::fprintf(out, "open %s in a browser\n", fileUrl(page).c_str());
  return false;
}

}  // namespace zanfly
