// DOS names for host directory entries: the exact form, the shortened "~N" form, uniqueness.
#include "command/dos_names.hpp"

#include <optional>
#include <set>

#include "command/cp437.hpp"

namespace zanfly {
namespace {

constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtLength = 3;

// A host name taken apart into the bytes of its DOS name, before any shortening.
struct NameParts {
  std::string base;
  std::string ext;
  bool exact = true;  // the DOS name says the same as the host name, but for letter case
};

std::string toDosBytes(const std::vector<char32_t>& chars, std::size_t from, std::size_t to,
                       bool& exact) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) {
    std::optional<std::uint8_t> byte = cp437FromUnicode(chars[i]);
    if (byte && isDosNameByte(*byte)) {
      out += static_cast<char>(cp437Upper(*byte));
    } else {
      out += '_';
      exact = false;
    }
  }
  return out;
}

NameParts splitHostName(std::string_view host_name) {
  std::vector<char32_t> chars = decodeUtf8(host_name);
  NameParts parts;
  std::size_t start = 0;
  while (start < chars.size() && chars[start] == U'.') {
    ++start;
    parts.exact = false;
  }
  std::size_t dot = chars.size();
  for (std::size_t i = chars.size(); i > start; --i) {
    if (chars[i - 1] == U'.') {
      dot = i - 1;
      break;
    }
  }
  parts.base = toDosBytes(chars, start, dot, parts.exact);
  if (dot < chars.size()) {
    parts.ext = toDosBytes(chars, dot + 1, chars.size(), parts.exact);
    if (parts.ext.empty()) {
      parts.exact = false;  // "name." is not the same host name as "name"
    }
  }
  if (parts.base.empty()) {
    parts.base = "_";
    parts.exact = false;
  }
  if (parts.base.size() > kBaseLength || parts.ext.size() > kExtLength) {
    parts.exact = false;
  }
  return parts;
}

}  // namespace

std::string ShortName::text() const {
  return ext.empty() ? base : base + "." + ext;
}

std::string ShortName::padded() const {
  std::string out = base;
  out.resize(kBaseLength, ' ');
  out += ' ';
  out += ext;
  out.resize(kBaseLength + 1 + kExtLength, ' ');
  return out;
}

bool isDosNameByte(unsigned char byte) {
  if (byte <= 0x20 || byte == 0x7F || byte == 0xFF) {
    return false;
  }
  return std::string_view{"\"*+,./:;<=>?[\\]|"}.find(static_cast<char>(byte)) ==
         std::string_view::npos;
}

std::vector<ShortName> assignShortNames(const std::vector<std::string>& host_names) {
  std::vector<NameParts> parts;
  parts.reserve(host_names.size());
  for (const std::string& name : host_names) {
    parts.push_back(splitHostName(name));
  }
  std::vector<ShortName> names(host_names.size());
  std::vector<bool> done(host_names.size(), false);
  std::set<std::string> taken;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    ShortName exact{parts[i].base, parts[i].ext};
    if (parts[i].exact && taken.insert(exact.text()).second) {
      names[i] = exact;
      done[i] = true;
    }
  }
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (done[i]) {
      continue;
    }
    std::string ext = parts[i].ext.substr(0, kExtLength);
    for (std::size_t n = 1;; ++n) {
      std::string suffix = "~" + std::to_string(n);
      ShortName candidate{parts[i].base.substr(0, kBaseLength - suffix.size()) + suffix, ext};
      if (taken.insert(candidate.text()).second) {
        names[i] = candidate;
        break;
      }
    }
  }
  return names;
}

std::string normaliseTypedName(std::string_view typed) {
  std::string name = cp437Upper(typed);
  if (!name.empty() && name.back() == '.' && name != "." && name != "..") {
    name.pop_back();
  }
  return name;
}

}  // namespace zanfly
