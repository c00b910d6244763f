// The program's constant texts, byte for byte in code page 437: the two warning lines, the ten
// reveal lines, the empty text its key waits compare with and the two command lines.
#pragma once

#include "runtime/byte_string.hpp"

namespace zanfly {

ByteString warningBanner();
ByteString warningText();
ByteString emptyText();
ByteString revealLine1();
ByteString revealLine2();
ByteString revealLine3();
ByteString revealLine4();
ByteString revealLine5();
ByteString revealLine6();
ByteString revealLine7();
ByteString revealLine8();
ByteString revealLine9();
// "email address- " followed by the authorContact build setting.
ByteString revealLine10();
ByteString changeDirCommand();
ByteString listCommand();

// The authorContact build setting: the author's contact address, any bytes.
ByteString authorContact();

}  // namespace zanfly
