// The service table behind the program's sequence: each operation delegates to its service and
// remembers the report location of the call in progress, which a run-time error reports.
#pragma once

#include "display/display_services.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/machine_clock.hpp"
#include "process/command_execution.hpp"
#include "process/process_services.hpp"
#include "runtime/service_interface.hpp"
#include "sound/tone_output.hpp"

namespace zanfly {

struct ServiceParts {
  DisplayServices& display;
  ToneOutput& tones;
  KeyboardBuffer& keyboard;
  MachineClock& clock;
  ProcessServices& process;
  CommandExecution& commands;
};

class ServiceTable final : public ServiceInterface {
 public:
  explicit ServiceTable(ServiceParts parts) : p_(parts) {}

  // The report location of the call in progress (or of the last call made).
  ReportLocation callInProgress() const { return current_; }

  void initProgram(ReportLocation at) override;
  void setColor(ReportLocation at, OptionalInt first, OptionalInt second,
                OptionalInt third) override;
  void clearScreen(ReportLocation at) override;
  void setScreenMode(ReportLocation at, std::int16_t mode) override;
  void setWidth(ReportLocation at, std::int16_t width) override;
  void locate(ReportLocation at, OptionalInt row, OptionalInt column) override;
  void printString(ReportLocation at, ByteString text) override;
  void printNewline(ReportLocation at) override;
  void drawCircle(ReportLocation at, std::int16_t x, std::int16_t y, float radius) override;
  void playTone(ReportLocation at, std::int16_t frequency, float duration) override;
  ByteString pollKey(ReportLocation at) override;
  void storeText(ReportLocation at, ByteString& variable, ByteString value) override;
  TextOrder compareText(ReportLocation at, const ByteString& left,
                        const ByteString& right) override;
  void runCommand(ReportLocation at, ByteString command) override;
  void checkPending(ReportLocation at) override;
  [[noreturn]] void endProgram(ReportLocation at) override;

 private:
  ServiceParts p_;
  ReportLocation current_;
};

}  // namespace zanfly
