// drawCircle: the outline of an ellipse whose vertical radius is the radius times the mode's
// aspect ratio, traced a quarter at a time with 32-bit integer error terms and mirrored into
// the four quadrants. Floating point is used only to turn the radius into the two radii.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "display/display_services.hpp"
#include "machine/float_unit.hpp"
#include "runtime/run_time_error.hpp"

namespace zanfly {

namespace {

// The nearest integer, an exact half to the even neighbour; empty when the value is not a
// number or its nearest integer lies outside 16 bits. Uses quiet comparisons only, so that no
// floating-point flag is raised.
std::optional<std::int16_t> nearestInt16(double value) {
  if (std::isnan(value) || std::isless(value, -32768.5) || std::isgreater(value, 32767.5)) {
    return std::nullopt;
  }
  const double whole = roundHalfToEven(value);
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

// The horizontal and vertical radius, read as unsigned 16-bit numbers, never 0.
struct Radii {
  std::uint16_t xr = 1;
  std::uint16_t yr = 1;
};

// Empty when the radius' nearest integer does not fit in 16 bits: such a circle draws nothing.
std::optional<Radii> radiiOf(float radius, float aspect) {
  // The product of two singles is exact in double precision.
  const std::optional<std::int16_t> xr = nearestInt16(static_cast<double>(radius));
  const std::optional<std::int16_t> yr =
      nearestInt16(static_cast<double>(radius) * static_cast<double>(aspect));
  if (!xr || !yr) {
    return std::nullopt;
  }
  Radii radii{static_cast<std::uint16_t>(*xr), static_cast<std::uint16_t>(*yr)};
  radii.xr = radii.xr == 0 ? 1 : radii.xr;
  radii.yr = radii.yr == 0 ? 1 : radii.yr;
  return radii;
}

// The outline's constants and start values. With offsets (x, y) the error e stays
// A*x*x + B*y*y - M, gx stays 2*A*x and gy 2*B*y.
struct Outline {
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int32_t y = 0;
  std::int32_t e = 0;
  std::int32_t gy = 0;
};

// Empty when a set-up product does not fit in 32 bits (radii above 6553): nothing is drawn.
std::optional<Outline> outlineOf(Radii radii) {
  const std::uint64_t m = std::max(radii.xr, radii.yr);
  const std::uint64_t big_m = 100 * m * m;
  if (big_m > kMax32) {
    return std::nullopt;
  }
  const std::uint64_t a = big_m / radii.xr / radii.xr;
  const std::uint64_t b = big_m / radii.yr / radii.yr;
  const std::uint64_t p = b * radii.yr;
  if (p > kMax32) {
    return std::nullopt;
  }
  const std::uint64_t q = p * radii.yr;
  if (q > kMax32) {
    return std::nullopt;
  }
  return Outline{wrap(static_cast<std::uint32_t>(a)), wrap(static_cast<std::uint32_t>(b)), radii.yr,
                 sub(wrap(static_cast<std::uint32_t>(q)), wrap(static_cast<std::uint32_t>(big_m))),
                 wrap(static_cast<std::uint32_t>(2 * p))};
}

// Visits the offsets of one quarter of the outline, from (0, yr) to (xr, 0).
template <typename Visit>
void traceQuarter(const Outline& outline, Visit visit) {
  const std::int32_t a = outline.a;
  const std::int32_t b = outline.b;
  std::int32_t x = 0;
  std::int32_t y = outline.y;
  std::int32_t e = outline.e;
  std::int32_t gx = 0;
  std::int32_t gy = outline.gy;

  // The flatter part: x steps every time, y when the error says so.
  do {
    visit(x, y);
    const std::int32_t t = add(gx, a);
    const std::int32_t s = sub(gy, b);
    if (add(add(e, e), add(t, t)) >= s) {
      --y;
      e = sub(e, s);
      gy = sub(s, b);
    }
    ++x;
    e = add(e, t);
    gx = add(t, a);
  } while (gx < gy);

  // The steeper part: y steps every time, x when the error says so; ends after row 0.
  do {
    visit(x, y);
    const std::int32_t t = add(gx, a);
    const std::int32_t s = sub(gy, b);
    if (add(wrap(static_cast<std::uint32_t>(t) / 2), e) <= s) {
      ++x;
      e = add(e, t);
      gx = add(t, a);
    }
    --y;
    e = sub(e, s);
    gy = sub(s, b);
  } while (static_cast<std::int16_t>(y) >= 0);
}

}  // namespace

void DisplayServices::drawCircle(std::int16_t x, std::int16_t y, float radius) {
  if (!state_.graphics) {
    raiseError(kErrorIllegalCall);
  }
  state_.lastPoint = PixelPoint{x, y};
  const std::int32_t cx = std::int32_t{state_.origin.x} + x;
  const std::int32_t cy = std::int32_t{state_.origin.y} + y;
  const std::uint8_t color = static_cast<std::uint8_t>(state_.drawColor);
  const std::optional<Radii> radii = radiiOf(radius, state_.aspect);
  if (!radii) {
    return;
  }

  const ClipRect clip = state_.clipRect;
  const auto inside = [&clip](std::int32_t px, std::int32_t py) {
    return px >= clip.left && px <= clip.right && py >= clip.top && py <= clip.bottom;
  };
  // Points are tested one by one only when an extreme point shows the outline may leave clip.
  const std::int32_t xr = radii->xr;
  const std::int32_t yr = radii->yr;
  const bool test_points =
      !inside(cx, cy - yr) || !inside(cx, cy + yr) || !inside(cx + xr, cy) || !inside(cx - xr, cy);

  const std::optional<Outline> outline = outlineOf(*radii);
  if (!outline) {
    return;
  }
  CgaAdapter::Edit edit(adapter_);
  const auto plot = [&](std::int32_t px, std::int32_t py) {
    if (!test_points || inside(px, py)) {
      edit.setPixel(px, py, color);
    }
  };
  traceQuarter(*outline, [&](std::int32_t ox, std::int32_t oy) {
    plot(cx + ox, cy + oy);
    plot(cx + ox, cy - oy);
    plot(cx - ox, cy - oy);
    plot(cx - ox, cy + oy);
  });
}

}  // namespace zanfly
