// The operations on the screen as a whole: setScreenMode (only mode 2, the 640x200 two-colour
// mode), setWidth (40 or 80 columns), setColor (its rules differ per mode) and clearScreen.
#include "display/display_services.hpp"
#include "runtime/run_time_error.hpp"

namespace zanfly {

namespace {

constexpr std::int16_t kScreenMode640 = 2;
constexpr std::uint8_t kBlinkBit = 0x80;

// The mode of the other width: 0 <-> 2, 1 <-> 3, 4 and 5 -> 6, 6 -> 4.
AdapterMode otherWidthMode(AdapterMode mode) {
  switch (mode) {
    case kModeText40Mono: return kModeText80Mono;
    case kModeText40: return kModeText80;
    case kModeText80Mono: return kModeText40Mono;
    case kModeText80: return kModeText40;
    case kModeGraphics640: return kModeGraphics320;
    default: return kModeGraphics640;
  }
}

}  // namespace

void DisplayServices::setScreenMode(std::int16_t mode) {
  if (mode != kScreenMode640) {
    raiseError(kErrorIllegalCall);
  }
  if (!switchAdapterMode(kModeGraphics640)) {
    raiseError(kErrorIllegalCall);
  }
  setupMode();
}

void DisplayServices::setWidth(std::int16_t width) {
  if (width == state_.columns) {
    return;
  }
  if (width != 40 && width != 80) {
    raiseError(kErrorIllegalCall);
  }
  if (state_.adapterMode > kModeGraphics640) {
    raiseError(kErrorIllegalCall);
  }
  if (!switchAdapterMode(otherWidthMode(state_.adapterMode))) {
    raiseError(kErrorIllegalCall);
  }
  setupMode();
}

void DisplayServices::setColor(std::optional<std::int16_t> first,
                               std::optional<std::int16_t> second,
                               std::optional<std::int16_t> third) {
  const AdapterMode mode = state_.adapterMode;
  if (mode == kModeGraphics640) {
    raiseError(kErrorIllegalCall);
  }
  if (mode == kModeGraphics320 || mode == kModeGraphics320Mono) {
    if (first) {
      adapter_.setBackgroundColor(static_cast<std::uint8_t>(*first & 15));
      adapter_.setIntensity(false);
    }
    if (second) {
      adapter_.setPalette(static_cast<std::uint8_t>(*second & 1));
      state_.drawColor = 3;
    }
    if (third) {
      state_.textColor = static_cast<std::uint16_t>(*third & 3);
    }
    return;
  }
  // Text modes: each argument takes effect before the next one is checked.
  if (first) {
    if (*first < 0 || *first > 31) {
      raiseError(kErrorIllegalCall);
    }
    const std::uint8_t blink = *first >= 16 ? kBlinkBit : 0;
    state_.textAttribute =
        static_cast<std::uint8_t>((state_.textAttribute & 0x70) | blink | (*first & 15));
  }
  if (second) {
    if (*second < 0 || *second > 15) {
      raiseError(kErrorIllegalCall);
    }
    state_.textAttribute =
        static_cast<std::uint8_t>((state_.textAttribute & 0x8F) | ((*second & 7) << 4));
  }
  if (third) {
    if (*third < 0 || *third > 15) {
      raiseError(kErrorIllegalCall);
    }
    adapter_.setBorder(static_cast<std::uint8_t>(*third));
  }
}

void DisplayServices::clearScreen() {
  {
    CgaAdapter::Edit edit(adapter_);
    if (state_.graphics) {
      const ClipRect clip = state_.clipRect;
      edit.fillPixels(clip.left, clip.top, clip.right, clip.bottom, 0);
    } else {
      edit.fillCells(TextCell{0x20, state_.textAttribute});
    }
  }
  if (state_.graphics) {
    state_.lastPoint = PixelPoint{static_cast<std::int16_t>(state_.pixelWidth / 2),
                                  static_cast<std::int16_t>(state_.pixelHeight / 2)};
  }
  state_.cursorRow = 1;
  state_.cursorColumn = 1;
}

}  // namespace zanfly
