// The command interpreter's commands: CD (CHDIR), DIR, changing the current drive ("D:") and
// EXIT, on a drive table. Output is appended to a byte buffer in code page 437 with CR LF line
// ends; the caller writes it out. Everything else is "Bad command or file name".
#pragma once

#include <string>
#include <string_view>

#include "machine/dos_drives.hpp"

namespace zanfly {

class CommandInterpreter {
 public:
  // Takes `table` as the state of DOS. A drive whose current directory is gone from the host
  // (or leads out of the drive) is put back at its root.
  explicit CommandInterpreter(DriveTable table);

  // Runs one command line (code page 437; anything from a CR or LF on is ignored). False once
  // the line was EXIT.
  bool runLine(std::string_view line);

  // The prompt for the next line: the current drive and its directory and ">" ("C:\WORK>").
  std::string prompt() const;

  const DriveTable& table() const { return table_; }
  // The output produced so far; the caller takes it to write it out.
  std::string takeOutput();

 private:
  void changeDirectory(std::string_view argument);
  void listDirectory(std::string_view arguments);
  void changeDrive(char letter);
  void printLine(std::string_view text);
  // "C:\WORK" for drive `letter`'s current directory in DOS names.
  std::string currentDirectoryText(char letter) const;

  DriveTable table_;
  std::string output_;
};

}  // namespace zanfly
