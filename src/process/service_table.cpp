// Each operation of the table: note the call's location, then do the service's work.
#include "process/service_table.hpp"

#include "keyboard/key_poll.hpp"

namespace zanfly {

void ServiceTable::initProgram(ReportLocation at) {
  current_ = at;
  p_.process.initProgram();
}

void ServiceTable::setColor(ReportLocation at, OptionalInt first, OptionalInt second,
                            OptionalInt third) {
  current_ = at;
  p_.display.setColor(first, second, third);
}

void ServiceTable::clearScreen(ReportLocation at) {
  current_ = at;
  p_.display.clearScreen();
}

void ServiceTable::setScreenMode(ReportLocation at, std::int16_t mode) {
  current_ = at;
  p_.display.setScreenMode(mode);
}

void ServiceTable::setWidth(ReportLocation at, std::int16_t width) {
  current_ = at;
  p_.display.setWidth(width);
}

void ServiceTable::locate(ReportLocation at, OptionalInt row, OptionalInt column) {
  current_ = at;
  p_.display.locate(row, column);
}

void ServiceTable::printString(ReportLocation at, ByteString text) {
  current_ = at;
  p_.display.printString(text);
}

void ServiceTable::printNewline(ReportLocation at) {
  current_ = at;
  p_.display.printNewline();
}

void ServiceTable::drawCircle(ReportLocation at, std::int16_t x, std::int16_t y, float radius) {
  current_ = at;
  p_.display.drawCircle(x, y, radius);
}

void ServiceTable::playTone(ReportLocation at, std::int16_t frequency, float duration) {
  current_ = at;
  p_.tones.playTone(frequency, duration);
}

ByteString ServiceTable::pollKey(ReportLocation at) {
  current_ = at;
  return zanfly::pollKey(p_.keyboard, p_.clock);
}

void ServiceTable::storeText(ReportLocation at, ByteString& variable, ByteString value) {
  current_ = at;
  zanfly::storeText(variable, std::move(value));
}

TextOrder ServiceTable::compareText(ReportLocation at, const ByteString& left,
                                    const ByteString& right) {
  current_ = at;
  return zanfly::compareText(left, right);
}

void ServiceTable::runCommand(ReportLocation at, ByteString command) {
  current_ = at;
  p_.commands.runCommand(std::move(command));
}

void ServiceTable::checkPending(ReportLocation at) {
  current_ = at;
  p_.process.checkPending();
}

void ServiceTable::endProgram(ReportLocation at) {
  current_ = at;
  p_.process.endProgram();
  throw ProgramEnded{};
}

}  // namespace zanfly
