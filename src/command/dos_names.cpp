// DOS names for host directory entries: the exact form, the shortened "~N" form, uniqueness.
#include "command/dos_names.hpp"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "command/cp437.hpp"
#include "encoding/utf8_decoder.hpp"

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
  std::vector<char32_t> chars = decodeUtf8(host_name, kReplacementCharacter);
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

// The lowest free "~N" for each shortened name. The names whose "~N" has d digits share the
// base cut to 7 - d bytes; for each such cut base, extension and d the next N to try is kept,
// so that the N found taken are never tried again (the names taken only grow). Each name then
// costs a few lookups, however many share its cut base (a folder of IMG_2024... photos).
class ShortNameNumbers {
 public:
  ShortName lowestFree(const std::string& base, const std::string& ext,
                       std::unordered_set<std::string>& taken) {
    std::size_t first = 1;  // the smallest N with `digits` digits
    for (std::size_t digits = 1; digits < kBaseLength; ++digits, first *= 10) {
      const std::size_t end = first * 10;
      const std::string cut = base.substr(0, kBaseLength - 1 - digits);
      std::size_t& next = next_[cut + '\0' + ext + '\0' + static_cast<char>('0' + digits)];
      next = std::max(next, first);
      for (; next < end; ++next) {
        ShortName candidate{cut + "~" + std::to_string(next), ext};
        if (taken.insert(candidate.text()).second) {
          ++next;
          return candidate;
        }
      }
    }
    // Ten million shortened names with one cut base: the last one repeats.
    return ShortName{"~9999999", ext};
  }

 private:
  std::unordered_map<std::string, std::size_t> next_;
};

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
  std::unordered_set<std::string> taken;
  taken.reserve(host_names.size() * 2);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    ShortName exact{parts[i].base, parts[i].ext};
    if (parts[i].exact && taken.insert(exact.text()).second) {
      names[i] = exact;
      done[i] = true;
    }
  }
  ShortNameNumbers numbers;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!done[i]) {
      names[i] = numbers.lowestFree(parts[i].base, parts[i].ext.substr(0, kExtLength), taken);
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
