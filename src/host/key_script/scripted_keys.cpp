// Key scripts: parsing and scheduling.
#include "host/key_script/scripted_keys.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>

#include "encoding/printable_text.hpp"

namespace zanfly {
namespace {

// Seconds as "S" or "S.FFFFFFFFF" → machine time, exactly through nanoseconds.
MachineTime parseSeconds(std::string_view text, std::string_view item) {
  const auto fail = [&] {
    throw KeyScriptError("bad time \"" + printableText(text) + "\" in key script item \"" +
                         printableText(item) + "\" (want seconds such as 2.5)");
  };
  if (text.empty()) {
    fail();
  }
  std::uint64_t whole = 0;
  std::uint64_t fraction_ns = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != '.'; ++i) {
    if (text[i] < '0' || text[i] > '9' || whole > 100'000'000) {
      fail();
    }
    whole = whole * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  if (i == 0) {
    fail();
  }
  if (i < text.size()) {
    const std::string_view digits = text.substr(i + 1);
    if (digits.empty() || digits.size() > 9) {
      fail();
    }
    std::uint64_t scale = 100'000'000;
    for (char c : digits) {
      if (c < '0' || c > '9') {
        fail();
      }
      fraction_ns += static_cast<std::uint64_t>(c - '0') * scale;
      scale /= 10;
    }
  }
  return countsFromNanoseconds(whole * 1'000'000'000 + fraction_ns);
}

}  // namespace

void appendKeyScript(std::string_view script, std::vector<ScriptedKey>& keys) {
  if (script.empty()) {
    return;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = script.find(',', start);
    const std::string_view item =
        script.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // An item's bytes are echoed escaped: a NUL or a control byte read from a file neither cuts
    // the message nor reaches the terminal.
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) {
      throw KeyScriptError("key script item \"" + printableText(item) +
                           "\" has no colon (want TIME:KEY, such as 2.5:a)");
    }
    const std::string_view name = item.substr(colon + 1);
    const auto key = pcKeyFromName(name);
    if (!key) {
      throw KeyScriptError("unknown key name \"" + printableText(name) +
                           "\" in key script item \"" + printableText(item) + "\"");
    }
    const MachineTime at = parseSeconds(item.substr(0, colon), item);
    if (!keys.empty() && at < keys.back().at) {
      throw KeyScriptError("key script item \"" + printableText(item) +
                           "\" comes before the item ahead of it");
    }
    keys.push_back(ScriptedKey{at, *key});
    if (end == std::string_view::npos) {
      break;
    }
    start = end + 1;
  }
}

std::vector<ScriptedKey> parseKeyScript(std::string_view script) {
  std::vector<ScriptedKey> keys;
  appendKeyScript(script, keys);
  return keys;
}

void KeyScriptFileReader::addLine(std::string_view line) {
  if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  appendKeyScript(line, keys_);
}

std::optional<std::string> keyScriptName(PcKey key) {
  const auto fits = [&key](const std::string& name) -> std::optional<std::string> {
    const auto read = pcKeyFromName(name);
    return read && *read == key ? std::optional(name) : std::nullopt;
  };
  if (key.character > 0x20 && key.character < 0x7F && key.character != ',') {
    if (auto name = fits(std::string(1, static_cast<char>(key.character)))) {
      return name;
    }
  }
  static constexpr std::string_view kNames[] = {
      "Space", "Enter", "Esc",   "Tab",  "Backspace", "F1",   "F2",   "F3",  "F4",
      "F5",    "F6",    "F7",    "F8",   "F9",        "F10",  "F11",  "F12", "Up",
      "Down",  "Left",  "Right", "Home", "End",       "PgUp", "PgDn", "Ins", "Del"};
  for (const std::string_view name : kNames) {
    if (auto found = fits(std::string(name))) {
      return found;
    }
  }
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    for (const char* prefix : {"Alt+", "Ctrl+"}) {
      if (auto found = fits(prefix + std::string(1, letter))) {
        return found;
      }
    }
  }
  return std::nullopt;
}

std::string keyScriptSeconds(MachineTime t) {
  const std::uint64_t ns = nanosecondsFromCounts(t);
  char text[40];
  std::snprintf(text, sizeof text, "%llu.%09llu",
                static_cast<unsigned long long>(ns / 1'000'000'000),
                static_cast<unsigned long long>(ns % 1'000'000'000));
  return text;
}

std::vector<ScriptedKey> parseKeyScriptFile(std::string_view text) {
  KeyScriptFileReader reader;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    reader.addLine(text.substr(start, end - start));
    start = end + 1;
  }
  return reader.take();
}

void scheduleKeys(Scheduler& scheduler, KeyboardBuffer& buffer, std::vector<ScriptedKey> keys) {
  // One event at a time, each scheduling the next: the scheduler holds one key's event however
  // long the script.
  struct Chain {
    Scheduler& scheduler;
    KeyboardBuffer& buffer;
    std::vector<ScriptedKey> keys;
    std::size_t next = 0;
    void scheduleNext(const std::shared_ptr<Chain>& self) {
      if (next >= keys.size()) {
        return;
      }
      scheduler.scheduleAt(keys[next].at, [self](MachineTime) {
        // Every key due at this same time goes now, in the script's order.
        const MachineTime at = self->keys[self->next].at;
        while (self->next < self->keys.size() && self->keys[self->next].at == at) {
          self->buffer.push(self->keys[self->next++].key);
        }
        self->scheduleNext(self);
      });
    }
  };
  auto chain = std::make_shared<Chain>(Chain{scheduler, buffer, std::move(keys)});
  chain->scheduleNext(chain);
}

}  // namespace zanfly
