// Text from outside (an option's argument, a path, a display's name) made safe to print on a
// terminal: a control byte in it could otherwise move the cursor, change the window's title or
// worse when it is echoed in a message.
#pragma once

#include <string>
#include <string_view>

namespace zanfly {

// `text` with every byte that a terminal could take as control shown as \xNN: the C0 controls
// (0x00 to 0x1F), DEL (0x7F), the C1 controls written in UTF-8 (U+0080 to U+009F) and every
// byte that is not part of well-formed UTF-8 (a lone 0x9B is CSI to some terminals). A
// backslash stays as it is; printable UTF-8 passes unchanged.
std::string printableText(std::string_view text);

}  // namespace zanfly
