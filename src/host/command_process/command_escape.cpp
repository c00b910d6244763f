// The user's escape from a running command, the same key on every host.
#include "host/command_process/child_program_loader.hpp"

namespace zanfly {

bool isCommandEscapeKey(PcKey key) {
  return key.character == 3 || (key.character == 0 && key.scan == 0);
}

}  // namespace zanfly
