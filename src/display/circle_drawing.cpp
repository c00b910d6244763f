// drawCircle: the outline of an ellipse whose vertical radius is the radius times the mode's
// aspect ratio, traced a quarter at a time with 32-bit integer error terms and mirrored into
// the four quadrants. Floating point is used only to turn the radius into the two radii.
#include <cmath>
#include <cstdint>
#include <limits>

#include "display/display_services.hpp"
#include "prank/run_time_error.hpp"

namespace zanfly {

namespace {

// The nearest integer, an exact half to the even neighbour; empty when the value is not a
// number or its nearest integer lies outside 16 bits. Uses quiet comparisons only, so that no
// floating-point flag is raised.
std::optional<std::int16_t> nearestInt16(double value) {
  if (std::isnan(value) || std::isless(value, -32768.5) || std::isgreater(value, 32767.5)) {
    return std::nullopt;
  }
  double whole = std::floor(value);
  const double fraction = value - whole;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) {
    whole += 1.0;
  }
  if (whole < -32768.0 || whole > 32767.0) {
    return std::nullopt;
  }
  return static_cast<std::int16_t>(whole);
}

// Wrapping 32-bit arithmetic, as the outline's registers behave.
std::int32_t wrap(std::uint32_t bits) {
  return static_cast<std::int32_t>(bits);
}
std::int32_t add(std::int32_t a, std::int32_t b) {
  return wrap(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
std::int32_t sub(std::int32_t a, std::int32_t b) {
  return wrap(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

}  // namespace

void DisplayServices::drawCircle(std::int16_t x, std::int16_t y, float radius) {
  if (!state_.graphics) {
    raiseError(kErrorIllegalCall);
  }
  state_.lastPoint = PixelPoint{x, y};
  const std::int32_t cx = std::int32_t{state_.origin.x} + x;
  const std::int32_t cy = std::int32_t{state_.origin.y} + y;
  const std::uint8_t color = static_cast<std::uint8_t>(state_.drawColor);

  // The product of two singles is exact in double precision.
  const std::optional<std::int16_t> xr_rounded = nearestInt16(static_cast<double>(radius));
  const std::optional<std::int16_t> yr_rounded =
      nearestInt16(static_cast<double>(radius) * static_cast<double>(state_.aspect));
  if (!xr_rounded || !yr_rounded) {
    return;  // a radius beyond 16 bits draws nothing, like any radius above 6553
  }
  std::uint16_t xr = static_cast<std::uint16_t>(*xr_rounded);
  std::uint16_t yr = static_cast<std::uint16_t>(*yr_rounded);
  xr = xr == 0 ? 1 : xr;
  yr = yr == 0 ? 1 : yr;

  const ClipRect clip = state_.clipRect;
  const auto inside = [&clip](std::int32_t px, std::int32_t py) {
    return px >= clip.left && px <= clip.right && py >= clip.top && py <= clip.bottom;
  };
  const bool test_points =
      !inside(cx, cy - yr) || !inside(cx, cy + yr) || !inside(cx + xr, cy) || !inside(cx - xr, cy);

  const std::uint64_t m = xr > yr ? xr : yr;
  const std::uint64_t big_m = 100 * m * m;
  if (big_m > kMax32) {
    return;
  }
  const std::uint64_t a = big_m / xr / xr;
  const std::uint64_t b = big_m / yr / yr;
  const std::uint64_t p = b * yr;
  if (p > kMax32) {
    return;
  }
  const std::uint64_t q = p * yr;
  if (q > kMax32) {
    return;
  }

  CgaAdapter::Edit edit(adapter_);
  const auto plot = [&](std::int32_t px, std::int32_t py) {
    if (!test_points || inside(px, py)) {
      edit.setPixel(px, py, color);
    }
  };
  const auto plotMirrored = [&](std::int32_t ox, std::int32_t oy) {
    plot(cx + ox, cy + oy);
    plot(cx + ox, cy - oy);
    plot(cx - ox, cy - oy);
    plot(cx - ox, cy + oy);
  };

  const std::int32_t aa = wrap(static_cast<std::uint32_t>(a));
  const std::int32_t bb = wrap(static_cast<std::uint32_t>(b));
  std::int32_t ox = 0;
  std::int32_t oy = yr;
  std::int32_t e =
      sub(wrap(static_cast<std::uint32_t>(q)), wrap(static_cast<std::uint32_t>(big_m)));
  std::int32_t gx = 0;
  std::int32_t gy = wrap(static_cast<std::uint32_t>(2 * p));

  // The flatter part of the quarter outline: x steps every time, y when the error says so.
  do {
    plotMirrored(ox, oy);
    const std::int32_t t = add(gx, aa);
    const std::int32_t s = sub(gy, bb);
    if (add(add(e, e), add(t, t)) >= s) {
      --oy;
      e = sub(e, s);
      gy = sub(s, bb);
    }
    ++ox;
    e = add(e, t);
    gx = add(t, aa);
  } while (gx < gy);

  // The steeper part: y steps every time, x when the error says so; ends after row 0.
  do {
    plotMirrored(ox, oy);
    const std::int32_t t = add(gx, aa);
    const std::int32_t s = sub(gy, bb);
    if (add(wrap(static_cast<std::uint32_t>(t) / 2), e) <= s) {
      ++ox;
      e = add(e, t);
      gx = add(t, aa);
    }
    --oy;
    e = sub(e, s);
    gy = sub(s, bb);
  } while (static_cast<std::int16_t>(oy) >= 0);
}

}  // namespace zanfly
