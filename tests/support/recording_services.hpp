// A recording test double of the service table: it records every call with its arguments and
// report location, answers pollKey from a keyboard buffer that a test fills (also from inside a
// call, through on_call), and keeps a pending floating-point fault for checkPending.
#pragma once

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "keyboard/key_poll.hpp"
#include "machine/float_unit.hpp"
#include "machine/keyboard_buffer.hpp"
#include "machine/machine_clock.hpp"
#include "runtime/run_time_error.hpp"
#include "runtime/service_interface.hpp"

namespace zanfly::testing {

struct RecordedCall {
  std::string text;  // "drawCircle(250,100,10)"
  std::uint32_t at = 0;
  std::string op;     // "drawCircle"
  float radius = 0;   // drawCircle only
  int frequency = 0;  // playTone only
};

// Thrown when a run made more calls than the test allowed.
struct CallLimitReached {};

class RecordingServices final : public ServiceInterface {
 public:
  explicit RecordingServices(std::size_t call_limit = 100'000) : call_limit_(call_limit) {}

  std::vector<RecordedCall> calls;
  KeyboardBuffer keys;
  std::function<void(const RecordedCall&)> on_call;
  std::uint16_t pendingFault = 0;
  FloatUnit floatUnit{[this](std::uint16_t n) {
    if (pendingFault == 0) {
      pendingFault = n;
    }
  }};

  void initProgram(ReportLocation at) override {
    floatUnit.loadSettings();
    record(at, "initProgram", "");
  }
  void setColor(ReportLocation at, OptionalInt a, OptionalInt b, OptionalInt c) override {
    record(at, "setColor", opt(a) + "," + opt(b) + "," + opt(c));
  }
  void clearScreen(ReportLocation at) override { record(at, "clearScreen", ""); }
  void setScreenMode(ReportLocation at, std::int16_t mode) override {
    record(at, "setScreenMode", std::to_string(mode));
  }
  void setWidth(ReportLocation at, std::int16_t width) override {
    record(at, "setWidth", std::to_string(width));
  }
  void locate(ReportLocation at, OptionalInt row, OptionalInt column) override {
    record(at, "locate", opt(row) + "," + opt(column));
  }
  void printString(ReportLocation at, ByteString text) override {
    record(at, "printString", quoted(text));
  }
  void printNewline(ReportLocation at) override { record(at, "printNewline", ""); }
  void drawCircle(ReportLocation at, std::int16_t x, std::int16_t y, float radius) override {
    std::ostringstream args;
    args << x << "," << y << "," << radius;
    record(at, "drawCircle", args.str(), radius);
  }
  void playTone(ReportLocation at, std::int16_t frequency, float duration) override {
    std::ostringstream args;
    args << frequency << "," << duration;
    record(at, "playTone", args.str(), 0, frequency);
  }
  ByteString pollKey(ReportLocation at) override {
    ByteString key = zanfly::pollKey(keys, clock_);
    record(at, "pollKey", quoted(key));
    return key;
  }
  void storeText(ReportLocation at, ByteString& variable, ByteString value) override {
    record(at, "storeText", quoted(value));
    zanfly::storeText(variable, std::move(value));
  }
  TextOrder compareText(ReportLocation at, const ByteString& left,
                        const ByteString& right) override {
    record(at, "compareText", quoted(left) + "," + quoted(right));
    return zanfly::compareText(left, right);
  }
  void runCommand(ReportLocation at, ByteString command) override {
    record(at, "runCommand", quoted(command));
  }
  void checkPending(ReportLocation at) override {
    record(at, "checkPending", "");
    floatUnit.poll();
    if (pendingFault != 0) {
      raiseError(0);
    }
  }
  [[noreturn]] void endProgram(ReportLocation at) override {
    record(at, "endProgram", "");
    throw ProgramEnded{};
  }

  // The calls' texts, for comparing whole stretches of a run.
  std::vector<std::string> texts(std::size_t from = 0, std::size_t count = SIZE_MAX) const {
    std::vector<std::string> out;
    for (std::size_t i = from; i < calls.size() && out.size() < count; ++i) {
      out.push_back(calls[i].text);
    }
    return out;
  }
  std::size_t countOf(const std::string& op) const {
    std::size_t n = 0;
    for (const auto& call : calls) {
      n += call.op == op ? 1U : 0U;
    }
    return n;
  }

 private:
  static std::string opt(OptionalInt value) { return value ? std::to_string(*value) : "-"; }
  static std::string quoted(const ByteString& text) {
    std::string out = "\"";
    for (std::uint8_t b : text) {
      if (b >= 0x20 && b < 0x7F) {
        out += static_cast<char>(b);
      } else {
        out += "\\x" + std::to_string(b);
      }
    }
    return out + "\"";
  }
  void record(ReportLocation at, const std::string& op, const std::string& args, float radius = 0,
              int frequency = 0) {
    if (calls.size() >= call_limit_) {
      throw CallLimitReached{};
    }
    calls.push_back(RecordedCall{op + "(" + args + ")", at.value, op, radius, frequency});
    if (on_call) {
      on_call(calls.back());
    }
  }

  std::size_t call_limit_;
  VirtualClock clock_;
};

}  // namespace zanfly::testing
