// initProgram, checkPending, the error report and endProgram.
#include "process/process_services.hpp"

#include <string>

namespace zanfly {
namespace {

// A space and the decimal digits of `value`, without leading zeros.
ByteString decimalPiece(std::uint32_t value) {
  std::string piece(1, ' ');
  piece += std::to_string(value);
  return ByteString::fromAscii(piece);
}

}  // namespace

ProcessServices::ProcessServices(DisplayServices& display, ToneOutput& tones)
    : display_(display),
      tones_(tones),
      floatUnit_([this](std::uint16_t number) { recordFault(number); }) {}

void ProcessServices::recordFault(std::uint16_t number) {
  if (state_.pendingFault == 0) {
    state_.pendingFault = number;
  }
}

void ProcessServices::initProgram() {
  state_.errorNumber = 0;
  state_.errorLocation = 0;
  state_.pendingFault = 0;
  state_.exitStatus = 0;
  display_.clearChosenColors();
  tones_.stopTones();
  floatUnit_.loadSettings();
}

void ProcessServices::checkPending() {
  floatUnit_.poll();
  if (state_.pendingFault != 0) {
    raiseError(0);
  }
}

void ProcessServices::reportError(const RunTimeError& error, ReportLocation at) {
  // The host's flags are looked at before the settings are loaded again, which clears them.
  floatUnit_.poll();
  floatUnit_.loadSettings();
  const std::uint16_t fault = state_.pendingFault;
  state_.pendingFault = 0;
  state_.errorNumber = fault != 0 ? fault : error.number;
  state_.errorLocation = state_.errorNumber < kFirstErrorWithoutLocation ? at.value : 0;

  display_.restoreStartupDisplay();
  display_.setupMode();
  tones_.waitForQueuedTones();
  display_.useErrorReportColors();
  display_.printNewline();
  display_.writeText(ByteString::fromAscii("Error"));
  display_.writeText(decimalPiece(state_.errorNumber));
  if (state_.errorLocation != 0) {
    display_.writeText(ByteString::fromAscii(" at pgm-ctr:"));
    display_.writeText(decimalPiece(state_.errorLocation));
  }
  endProgram();
}

void ProcessServices::endProgram() {
  tones_.drainTones();
  display_.restoreStartupDisplay();
}

}  // namespace zanfly
