// The command tail that runCommand hands the interpreter, built and read in one place: the
// count byte, the "/C" switch and a space, the command text cut to 124 bytes, a carriage return.
// The loaders read what runCommand built.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "runtime/byte_string.hpp"

namespace zanfly {

// Count byte, "/C" and a space (absent for an empty text), the text cut to 124 bytes, CR.
std::vector<std::uint8_t> buildCommandTail(const ByteString& command);

// The command text of a command tail: the bytes after "/C" (either case) and a space, which may
// be missing; nothing when the tail holds no "/C" or its count runs past its bytes (the
// interpreter is then to prompt for lines).
std::optional<std::string> commandTextOfTail(const std::vector<std::uint8_t>& tail);

}  // namespace zanfly
