// The texts' bytes. Each text is a fresh value, so that a service can consume it.
#include "prank/screen_texts.hpp"

#include <vector>

#include "author_contact.hpp"

namespace zanfly {

ByteString warningBanner() {
  return ByteString::fromAscii("  I GOTCHA!  HAHAHAHAH!!!  ");
}
ByteString warningText() {
  return ByteString::fromAscii(" THE VORN VIRUS IS DESTROYING ALL YOUR FILES!!  ");
}
ByteString emptyText() {
  return {};
}
ByteString revealLine1() {
  return ByteString::fromAscii("ONLY KIDDING! THERE'S NO VIRUS! (whew!)");
}
ByteString revealLine2() {
  // Two question marks, then two inverted question marks (0xA8).
  return ByteString::fromAscii("but I had you worried, didn't I ??\xA8\xA8");
}
ByteString revealLine3() {
  return ByteString::fromAscii("for only $5.00 you can get the latest");
}
ByteString revealLine4() {
  return ByteString::fromAscii("zanfly .exe (vorn practical joke)");
}
ByteString revealLine5() {
  return ByteString::fromAscii("file series- put them in your friends");
}
ByteString revealLine6() {
  return ByteString::fromAscii("autoexec.bat or on a boot diskette");
}
ByteString revealLine7() {
  return ByteString::fromAscii("and watch them squirm!");
}
ByteString revealLine8() {
  return ByteString::fromAscii("I Wrote this program in a week and ");
}
ByteString revealLine9() {
  return ByteString::fromAscii("compiled it with a freeware compiler");
}

ByteString authorContact() {
  return ByteString(generated::kAuthorContact);
}

ByteString revealLine10() {
  std::vector<std::uint8_t> bytes{'e', 'm', 'a', 'i', 'l', ' ', 'a', 'd',
                                  'd', 'r', 'e', 's', 's', '-', ' '};
  bytes.insert(bytes.end(), generated::kAuthorContact.begin(), generated::kAuthorContact.end());
  return ByteString(bytes);
}

ByteString changeDirCommand() {
  return ByteString::fromAscii("cd c:\\");
}
ByteString listCommand() {
  return ByteString::fromAscii("dir");
}

}  // namespace zanfly
