// The table of service operations through which the program does everything. The program's
// sequence is written against this interface alone. Every call carries the report location of
// its call site, which a run-time error raised during the call reports.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>

#include "runtime/byte_string.hpp"

namespace zanfly {

// A number fixed for each call site of the program's sequence: distinct, increasing along the
// sequence, never 0.
struct ReportLocation {
  std::uint32_t value = 0;
  friend auto operator<=>(const ReportLocation&, const ReportLocation&) = default;
};

using OptionalInt = std::optional<std::int16_t>;

// Every operation either does its work and returns or raises a run-time error (raiseError),
// which unwinds to the process start and never returns here. All are called from the program's
// one thread.
class ServiceInterface {
 public:
  virtual ~ServiceInterface() = default;

  virtual void initProgram(ReportLocation at) = 0;
  virtual void setColor(ReportLocation at, OptionalInt first, OptionalInt second,
                        OptionalInt third) = 0;
  virtual void clearScreen(ReportLocation at) = 0;
  virtual void setScreenMode(ReportLocation at, std::int16_t mode) = 0;
  virtual void setWidth(ReportLocation at, std::int16_t width) = 0;
  virtual void locate(ReportLocation at, OptionalInt row, OptionalInt column) = 0;
  virtual void printString(ReportLocation at, ByteString text) = 0;
  virtual void printNewline(ReportLocation at) = 0;
  virtual void drawCircle(ReportLocation at, std::int16_t x, std::int16_t y, float radius) = 0;
  virtual void playTone(ReportLocation at, std::int16_t frequency, float duration) = 0;
  virtual ByteString pollKey(ReportLocation at) = 0;
  // Storing a fresh text into a text variable, and comparing two texts.
  virtual void storeText(ReportLocation at, ByteString& variable, ByteString value) = 0;
  virtual TextOrder compareText(ReportLocation at, const ByteString& left,
                                const ByteString& right) = 0;
  virtual void runCommand(ReportLocation at, ByteString command) = 0;
  // Returns when no floating-point fault is pending; otherwise raises the pending fault.
  virtual void checkPending(ReportLocation at) = 0;
  // Ends the program; never returns (it unwinds to the process start).
  [[noreturn]] virtual void endProgram(ReportLocation at) = 0;
};

// Thrown by endProgram to unwind to the process start, which exits. Not an error.
struct ProgramEnded {};

}  // namespace zanfly
