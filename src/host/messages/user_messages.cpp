// The program's messages on standard error.
#include "host/messages/user_messages.hpp"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "encoding/printable_text.hpp"
#include "host/messages/bounded_write.hpp"

namespace zanfly {

void printMessage(std::string_view line) {
  // A message that stands still for this long in a terminal that reads nothing is given up.
  constexpr int kMessageWait_ms = 500;
  std::fflush(stderr);  // whatever a library left in the stream goes first
  const std::string text = "zanfly: " + printableText(line) + "\n";
  writeWithin(STDERR_FILENO, text, kMessageWait_ms);
}

}  // namespace zanfly
