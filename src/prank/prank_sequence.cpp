// The sequence as a flat list of steps. Each call's report location is ten times its step
// number plus its place within the step (the README's table lists them all).
#include "prank/prank_sequence.hpp"

#include "prank/screen_texts.hpp"

namespace zanfly {
namespace {

constexpr ReportLocation at(std::uint32_t location) {
  return ReportLocation{location};
}

// The sequence's constants; 10, 200 and 300 enter the arithmetic as exact values.
constexpr float kStartRadius = 10.0F;
constexpr long double kRadiusStep = 1.0L;
constexpr long double kFrequencyOffset = 200.0L;
constexpr float kLargestRadius = 300.0F;
constexpr std::int16_t kCentreX = 250;
constexpr std::int16_t kCentreY = 100;
constexpr float kToneTicks = 1.0F;
constexpr std::int16_t kWarningRow = 12;
constexpr std::int16_t kWarningColumn = 25;
constexpr std::int16_t kFirstColor = 2;
constexpr std::int16_t kSecondColor = 6;
constexpr std::int16_t kGraphicsScreenMode = 2;
constexpr std::int16_t kRevealWidth = 40;

enum Step : int { kRestart = 3, kAlarmPass = 5, kFinalWait = 31 };

}  // namespace

void runPrankSequence(ServiceInterface& s, FloatUnit& fpu) {
  PrankVariables v;
  int step = 1;
  for (;;) {
    switch (step) {
      case 1: s.initProgram(at(10)); break;
      case 2: s.setColor(at(20), kFirstColor, kSecondColor, std::nullopt); break;
      case kRestart: s.clearScreen(at(30)); break;
      case 4:
        v.radius = kStartRadius;
        s.checkPending(at(40));
        break;
      case kAlarmPass: s.setScreenMode(at(50), kGraphicsScreenMode); break;
      case 6:
        s.drawCircle(at(60), kCentreX, kCentreY, v.radius);
        s.checkPending(at(61));
        break;
      case 7:
        v.radius = fpu.addToSingle(v.radius, kRadiusStep);
        s.checkPending(at(70));
        break;
      case 8: {
        const std::int16_t frequency = fpu.toInt16(fpu.addExtended(v.radius, kFrequencyOffset));
        s.playTone(at(80), frequency, kToneTicks);
        s.checkPending(at(81));
        break;
      }
      case 9: {
        const bool greater = kLargestRadius < v.radius;
        s.checkPending(at(90));
        if (greater) {
          step = kRestart;
          continue;
        }
        break;
      }
      case 10: s.locate(at(100), kWarningRow, kWarningColumn); break;
      case 11:
        s.printString(at(110), warningBanner());
        s.printNewline(at(111));
        break;
      case 12:
        s.printNewline(at(120));
        s.printNewline(at(121));
        break;
      case 13:
        s.printString(at(130), warningText());
        s.printNewline(at(131));
        break;
      case 14: s.storeText(at(141), v.keyText, s.pollKey(at(140))); break;
      case 15:
        if (s.compareText(at(150), v.keyText, emptyText()) == TextOrder::Equal) {
          step = kAlarmPass;
          continue;
        }
        break;
      case 16: s.setWidth(at(160), kRevealWidth); break;
      case 17: s.setColor(at(170), kFirstColor, kSecondColor, std::nullopt); break;
      case 18:
        s.printNewline(at(180));
        s.printNewline(at(181));
        s.printNewline(at(182));
        s.printNewline(at(183));
        break;
      case 19:
        s.printString(at(190), revealLine1());
        s.printNewline(at(191));
        break;
      case 20:
        s.printString(at(200), revealLine2());
        s.printNewline(at(201));
        break;
      case 21:
        s.printNewline(at(210));
        s.printNewline(at(211));
        break;
      case 22:
        s.printString(at(220), revealLine3());
        s.printNewline(at(221));
        break;
      case 23:
        s.printString(at(230), revealLine4());
        s.printNewline(at(231));
        break;
      case 24:
        s.printString(at(240), revealLine5());
        s.printNewline(at(241));
        break;
      case 25:
        s.printString(at(250), revealLine6());
        s.printNewline(at(251));
        break;
      case 26:
        s.printString(at(260), revealLine7());
        s.printNewline(at(261));
        break;
      case 27: s.printNewline(at(270)); break;
      case 28:
        s.printString(at(280), revealLine8());
        s.printNewline(at(281));
        break;
      case 29:
        s.printString(at(290), revealLine9());
        s.printNewline(at(291));
        break;
      case 30:
        s.printString(at(300), revealLine10());
        s.printNewline(at(301));
        break;
      case kFinalWait: s.storeText(at(311), v.keyText, s.pollKey(at(310))); break;
      case 32:
        if (s.compareText(at(320), v.keyText, emptyText()) == TextOrder::Equal) {
          step = kFinalWait;
          continue;
        }
        break;
      case 33:
        s.runCommand(at(330), changeDirCommand());
        s.checkPending(at(331));
        break;
      case 34:
        s.runCommand(at(340), listCommand());
        s.checkPending(at(341));
        break;
      case 35: s.endProgram(at(350));
      default: break;
    }
    ++step;
  }
}

}  // namespace zanfly
