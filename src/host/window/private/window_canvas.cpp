// Opening the window at its 4:3 size, choosing the renderer, and drawing a scaled frame.
#include "host/window/private/window_canvas.hpp"

#include <glob.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <SDL.h>

#include "host/quiet_stderr.hpp"
#include "machine/picture_scaling.hpp"

namespace zanfly {
namespace {

std::string sdlError(const std::string& what) {
  return what + ": " + SDL_GetError();
}

// The window's size: the chosen scale, or the largest whole one that fits the screen's usable
// area (the desktop less panels).
// A chosen scale larger than the screen holds is brought down to the largest that fits, so that
// no window (and no frame buffer behind it) is bigger than the screen; `notice` then says so.
std::pair<int, int> windowSize(int scale, std::string& notice) {
  SDL_Rect usable{};
  const bool known = SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0;
  // A screen whose size cannot be told is taken to hold 2560x1920.
  constexpr int kScaleWhenUnknown = 4;
  const int fitting = known ? fittingScale(usable.w, usable.h) : kScaleWhenUnknown;
  if (scale <= 0) {
    scale = known ? fitting : 1;
  }
  if (scale > fitting) {
    const PictureSize asked = monitorSizeAtScale(scale);
    const PictureSize given = monitorSizeAtScale(fitting);
    notice = "--scale " + std::to_string(scale) + " (" + std::to_string(asked.width) + "x" +
             std::to_string(asked.height) + ") did not fit the screen's " +
             (known ? std::to_string(usable.w) + "x" + std::to_string(usable.h) : "unknown size") +
             ": the window opened at " + std::to_string(fitting) + " (" +
             std::to_string(given.width) + "x" + std::to_string(given.height) + ")";
  }
  scale = std::min(scale, fitting);
  const PictureSize size = monitorSizeAtScale(scale);
  return {size.width, size.height};
}

// Whether the host may have OpenGL in hardware: a GPU's render node or NVIDIA's device. Without
// one, the only OpenGL is Mesa's software rasteriser, which costs a core's share and 100 MB to do
// what SDL's software renderer does for a fraction, so it is not even started.
bool hardwareOpenGlLikely() {
  for (const char* pattern : {"/dev/dri/renderD*", "/dev/nvidia[0-9]*"}) {
    glob_t found{};
    const bool any = ::glob(pattern, GLOB_NOSORT, nullptr, &found) == 0 && found.gl_pathc > 0;
    ::globfree(&found);
    if (any) {
      return true;
    }
  }
  return false;
}

// Whether the OpenGL renderer just made draws in software after all (an X server without
// direct rendering, such as Xvfb, on a host with a GPU).
bool openGlIsSoftware() {
  using GetString = const unsigned char* (*)(unsigned int);
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  if (get_string == nullptr) {
    return false;
  }
  const unsigned char* name = get_string(kGlRenderer);
  if (name == nullptr) {
    return false;
  }
  const std::string_view renderer(reinterpret_cast<const char*>(name));
  for (const std::string_view soft : {"llvmpipe", "softpipe", "swrast", "Software"}) {
    if (renderer.find(soft) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

// Why no display could be opened: none is named, or the one named does not answer.
std::string noDisplayReason() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  std::string reason;
  if (x11 != nullptr && *x11 != '\0') {
    reason = std::string("cannot connect to the X display \"") + x11 + "\" that DISPLAY names";
  }
  if (wayland != nullptr && *wayland != '\0') {
    reason += std::string(reason.empty() ? "cannot connect to" : ", nor to") +
              " the Wayland display \"" + wayland + "\" that WAYLAND_DISPLAY names";
  }
  if (reason.empty()) {
    return "there is no graphical display to open a window on (DISPLAY and WAYLAND_DISPLAY are "
           "not set)";
  }
  return reason + " (no display server answers there, or it refuses the connection)";
}

}  // namespace

WindowCanvas::SdlVideo::SdlVideo() {
  // Without a session bus address, the D-Bus library SDL uses (for the screen saver and input
  // methods) would search PATH for dbus-launch to start a bus: a window needs neither, and the
  // search alone costs tens of milliseconds before the window can open. With no bus, SDL goes
  // without both; a session that has a bus keeps it.
  ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 0);
  bool started = false;
  {
    const QuietStderr quiet;
    started = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
  }
  if (!started) {
    throw WindowUnavailable(sdlError("cannot start the video for the window"));
  }
  // Without a display SDL may fall back on a driver that shows nothing (offscreen rendering):
  // a window nobody can see or type into would leave the program running unseen. Such drivers
  // serve only when asked for by name (tests ask for "dummy" through the hint).
  const char* driver = SDL_GetCurrentVideoDriver();
  const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
  const bool invisible =
      driver != nullptr && (std::strcmp(driver, "offscreen") == 0 ||
                            std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0);
  if (invisible && (asked == nullptr || *asked == '\0')) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw WindowUnavailable(noDisplayReason() + ": use --display terminal or headless");
  }
}

WindowCanvas::SdlVideo::~SdlVideo() {
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

WindowCanvas::WindowCanvas(const WindowOptions& options) {
  // The software renderer draws into the window's own framebuffer, never through a hidden
  // OpenGL one.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  const auto [width, height] = windowSize(options.scale, size_notice_);
  Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) {
    flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  }
  // A window made for OpenGL from the start, so that the accelerated renderer never has to
  // replace it: it is mapped once, before the renderer's slower start.
  if (!options.software_renderer && hardwareOpenGlLikely()) {
    window_.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, width, height,
                                   flags | SDL_WINDOW_OPENGL));
    if (window_) {
      renderer_.reset(SDL_CreateRenderer(window_.get(), -1,
                                         SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC));
      if (renderer_ && openGlIsSoftware()) {
        renderer_.reset();
      }
      if (!renderer_) {
        window_.reset();
      }
    }
  }
  if (!window_) {
    window_.reset(SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED,
                                   SDL_WINDOWPOS_CENTERED, width, height, flags));
    if (!window_) {
      throw WindowUnavailable(sdlError("cannot open the window"));
    }
    if (SDL_GetWindowSurface(window_.get()) == nullptr) {
      throw WindowUnavailable(sdlError("cannot draw in the window"));
    }
  }
  SDL_SetWindowMinimumSize(window_.get(), kMonitorWidth / 2, kMonitorHeight / 2);
  if (options.fullscreen) {
    SDL_ShowCursor(SDL_DISABLE);
  }
  // Black until the machine's first picture.
  if (renderer_) {
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderPresent(renderer_.get());
  } else if (SDL_Surface* surface = SDL_GetWindowSurface(window_.get())) {
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    SDL_UpdateWindowSurface(window_.get());
    sender_ = std::make_unique<XSurfaceSender>(window_.get());
  }
}

WindowCanvas::~WindowCanvas() = default;

std::uint32_t WindowCanvas::windowId() const {
  return SDL_GetWindowID(window_.get());
}

std::string WindowCanvas::rendererName() const {
  if (!renderer_) {
    return "window surface";
  }
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer_.get(), &info) != 0 || info.name == nullptr) {
    return "unknown";
  }
  return info.name;
}

bool WindowCanvas::fullscreen() const {
  return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
}

void WindowCanvas::setFullscreen(bool on) {
  SDL_SetWindowFullscreen(window_.get(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  // The PC had no mouse pointer on its screen; a full-screen monitor shows none either.
  SDL_ShowCursor(on ? SDL_DISABLE : SDL_ENABLE);
}

void WindowCanvas::drawOnSurface(const IndexedPicture& picture, const ChangedTiles& changed,
                                 std::uint32_t bar_rgb) {
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (surface == nullptr) {
    return;
  }
  const int width = surface->w;
  const int height = surface->h;
  // A window surface of 32-bit RGB is drawn on itself; any other is drawn through frame_,
  // which present() copies (converting) to it.
  SDL_Surface* target = surface;
  if (surface->format->format != SDL_PIXELFORMAT_RGB888) {
    if (!frame_ || frame_->w != width || frame_->h != height) {
      frame_.reset(SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGB888));
      if (!frame_) {
        whole_ = true;
        return;
      }
    }
    target = frame_.get();
  } else {
    frame_.reset();
  }
  if (target != drawn_ || width != drawn_width_ || height != drawn_height_) {
    whole_ = true;  // a new surface (a resized window) holds nothing of ours
  }
  drawn_ = target;
  drawn_width_ = width;
  drawn_height_ = height;
  if (bar_rgb != bar_rgb_ || picture.width != shown_.width || picture.height != shown_.height ||
      picture.palette != shown_.palette) {
    whole_ = true;
  }
  const PixelRect area = pictureArea(width, height);
  auto* pixels = static_cast<std::uint32_t*>(target->pixels);
  const std::ptrdiff_t stride = target->pitch / static_cast<int>(sizeof(std::uint32_t));
  std::array<std::uint32_t, 256> rgb{};
  for (std::size_t i = 0; i < picture.palette.size() && i < rgb.size(); ++i) {
    rgb[i] = cgaColorRgb(picture.palette[i]);
  }
  const auto colour = [&rgb](std::uint8_t index) { return rgb[index]; };
  if (whole_) {
    SDL_FillRect(target, nullptr, bar_rgb);
    if (area.width > 0 && area.height > 0) {
      scalePlane(picture.indices.data(), picture.width, picture.height,
                 pixels + area.y * stride + area.x, area.width, area.height, stride, colour,
                 Sampling::kPixelCentres);
    }
    dirty_.clear();
    addDirty({0, 0, width, height});
    if (!(picture == shown_)) {
      ++uploads_;
    }
  } else if (area.width > 0 && area.height > 0) {
    // Which picture column and row each window pixel of the area shows, and the first window
    // column and row that shows each picture column and row (or a later one), kept while the
    // sizes stay.
    const auto map = [](std::vector<int>& of, std::vector<int>& first, int source, int size) {
      if (of.size() == static_cast<std::size_t>(size) &&
          first.size() == static_cast<std::size_t>(source) + 1) {
        return;
      }
      of.resize(static_cast<std::size_t>(size));
      for (int i = 0; i < size; ++i) {
        of[static_cast<std::size_t>(i)] =
            scaledSourceIndex(i, source, size, Sampling::kPixelCentres);
      }
      first.resize(static_cast<std::size_t>(source) + 1);
      for (int from = 0; from <= source; ++from) {
        first[static_cast<std::size_t>(from)] =
            static_cast<int>(std::lower_bound(of.begin(), of.end(), from) - of.begin());
      }
    };
    map(column_of_, first_column_, picture.width, area.width);
    map(row_of_, first_row_, picture.height, area.height);
    const auto first = [](const std::vector<int>& of, int from) {
      return of[static_cast<std::size_t>(from)];
    };
    changedSpans(shown_, picture, changed, kJoinPixels, spans_);
    // Every changed run is drawn again where it shows: its first window row converted, the rows
    // its picture row repeats into copied from it.
    for (const PixelSpan& span : spans_) {
      const int x0 = first(first_column_, span.x);
      const int x1 = first(first_column_, span.x + span.width);
      const int y0 = first(first_row_, span.y);
      const int y1 = first(first_row_, span.y + 1);
      if (x0 >= x1 || y0 >= y1) {
        continue;
      }
      const std::uint8_t* from =
          &picture
               .indices[static_cast<std::size_t>(span.y) * static_cast<std::size_t>(picture.width)];
      std::uint32_t* to = pixels + (area.y + y0) * stride + area.x;
      for (int x = x0; x < x1; ++x) {
        to[x] = rgb[from[column_of_[static_cast<std::size_t>(x)]]];
      }
      for (int y = y0 + 1; y < y1; ++y) {
        std::memcpy(pixels + (area.y + y) * stride + area.x + x0, to + x0,
                    static_cast<std::size_t>(x1 - x0) * sizeof(*to));
      }
    }
    // What is sent: per band of picture rows, the runs of its rows joined where they overlap or
    // nearly touch, each a rectangle as high as the band's rows that changed there. A moved ring
    // gives about a hundred small rectangles along its arcs (some 6,000 window pixels at
    // 1280x960); a request per rectangle is cheap beside the box around the ring (most of the
    // window).
    const auto band_of = [](const PixelSpan& span) { return span.y / kBandRows; };
    band_.clear();
    for (std::size_t i = 0; i < spans_.size();) {
      std::size_t end = i;
      while (end < spans_.size() && band_of(spans_[end]) == band_of(spans_[i])) {
        ++end;
      }
      band_.assign(spans_.begin() + static_cast<std::ptrdiff_t>(i),
                   spans_.begin() + static_cast<std::ptrdiff_t>(end));
      std::sort(band_.begin(), band_.end(),
                [](const PixelSpan& a, const PixelSpan& b) { return a.x < b.x; });
      for (std::size_t j = 0; j < band_.size();) {
        int left = band_[j].x;
        int right = band_[j].x + band_[j].width;
        int top = band_[j].y;
        int bottom = band_[j].y;
        std::size_t k = j + 1;
        for (; k < band_.size() && band_[k].x < right + kJoinPixels; ++k) {
          right = std::max(right, band_[k].x + band_[k].width);
          top = std::min(top, band_[k].y);
          bottom = std::max(bottom, band_[k].y);
        }
        const int x0 = first(first_column_, left);
        const int x1 = first(first_column_, right);
        const int y0 = first(first_row_, top);
        const int y1 = first(first_row_, bottom + 1);
        if (x0 < x1 && y0 < y1) {
          addDirty({area.x + x0, area.y + y0, x1 - x0, y1 - y0});
        }
        j = k;
      }
      i = end;
    }
    if (!spans_.empty()) {
      ++uploads_;
    }
  }
  copyChangedTiles(picture, changed, shown_);
  shown_drawn_ = true;
  bar_rgb_ = bar_rgb;
  whole_ = false;
}

void WindowCanvas::addDirty(const SDL_Rect& rect) {
  if (dirty_.size() < kMostRects) {
    dirty_.push_back(rect);
    return;
  }
  // Too many for one present: all of them as the one rectangle around them.
  SDL_Rect around = rect;
  for (const SDL_Rect& other : dirty_) {
    SDL_UnionRect(&around, &other, &around);
  }
  dirty_.assign(1, around);
}

void WindowCanvas::draw(const IndexedPicture& picture, std::uint32_t bar_rgb) {
  every_tile_.markAll(0, 0);
  draw(picture, every_tile_, bar_rgb);
  // The tiles told with the next picture are not told against this one.
  shown_drawn_ = false;
}

void WindowCanvas::draw(const IndexedPicture& picture, const ChangedTiles& told,
                        std::uint32_t bar_rgb) {
  // Tiles told against another picture than the one shown are no help: all are looked at.
  const bool tiles_hold = shown_drawn_ && !told.all();
  shown_drawn_ = false;
  if (!tiles_hold) {
    every_tile_.markAll(0, 0);
  }
  const ChangedTiles& changed = tiles_hold ? told : every_tile_;
  if (!renderer_) {
    drawOnSurface(picture, changed, bar_rgb);
    return;
  }
  int width = 0;
  int height = 0;
  if (SDL_GetRendererOutputSize(renderer_.get(), &width, &height) != 0) {
    return;
  }
  const PixelRect area = pictureArea(width, height);
  SDL_SetRenderDrawColor(renderer_.get(), static_cast<Uint8>(bar_rgb >> 16),
                         static_cast<Uint8>(bar_rgb >> 8), static_cast<Uint8>(bar_rgb), 255);
  SDL_RenderClear(renderer_.get());
  if (area.width <= 0 || area.height <= 0) {
    return;
  }
  const bool same_picture =
      texture_ && texture_width_ == picture.width && texture_height_ == picture.height &&
      (tiles_hold && changed.fits(picture) && !changed.any() ? picture.palette == shown_.palette
                                                             : picture == shown_);
  if (!texture_ || texture_width_ != picture.width || texture_height_ != picture.height) {
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_RGB24,
                                     SDL_TEXTUREACCESS_STREAMING, picture.width, picture.height));
    if (!texture_) {
      return;
    }
    // Nearest neighbour: every window pixel shows one picture pixel, never a blur of several.
    SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);
    texture_width_ = picture.width;
    texture_height_ = picture.height;
  }
  if (!same_picture) {
    // The texture's RGB is made here, from the picture's palette.
    const RgbImage rgb = rgbImage(picture);
    SDL_UpdateTexture(texture_.get(), nullptr, rgb.rgb.data(), picture.width * 3);
    copyChangedTiles(picture, changed, shown_);
    ++uploads_;
  }
  shown_drawn_ = true;
  const SDL_Rect target{area.x, area.y, area.width, area.height};
  SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, &target);
}

Frame WindowCanvas::readBack() const {
  Frame frame;
  if (!renderer_) {
    if (drawn_ == nullptr) {
      return {};
    }
    frame.width = drawn_->w;
    frame.height = drawn_->h;
    for (int y = 0; y < frame.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(
          static_cast<const std::uint8_t*>(drawn_->pixels) + y * drawn_->pitch);
      for (int x = 0; x < frame.width; ++x) {
        frame.pixels.push_back(row[x] & 0x00FFFFFF);
      }
    }
    return frame;
  }
  if (SDL_GetRendererOutputSize(renderer_.get(), &frame.width, &frame.height) != 0) {
    return {};
  }
  frame.pixels.resize(static_cast<std::size_t>(frame.width) *
                      static_cast<std::size_t>(frame.height));
  if (SDL_RenderReadPixels(renderer_.get(), nullptr, SDL_PIXELFORMAT_RGB888, frame.pixels.data(),
                           frame.width * static_cast<int>(sizeof(std::uint32_t))) != 0) {
    return {};
  }
  for (std::uint32_t& pixel : frame.pixels) {
    pixel &= 0x00FFFFFF;
  }
  return frame;
}

void WindowCanvas::present() {
  if (renderer_) {
    SDL_RenderPresent(renderer_.get());
    return;
  }
  presented_.swap(dirty_);
  dirty_.clear();
  SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
  if (presented_.empty() || surface == nullptr || drawn_ == nullptr) {
    presented_.clear();
    return;  // nothing changed: nothing is sent
  }
  if (frame_) {
    for (const SDL_Rect& rect : presented_) {
      SDL_Rect from = rect;
      SDL_Rect to = rect;
      SDL_BlitSurface(frame_.get(), &from, surface, &to);
    }
  }
  std::int64_t pixels = 0;
  for (const SDL_Rect& rect : presented_) {
    pixels += std::int64_t{rect.w} * rect.h;
  }
  if (!frame_ && sender_ && pixels <= kMostPixelsSentAtOnce && sender_->sends(surface)) {
    sender_->send(surface, presented_);
    return;
  }
  SDL_UpdateWindowSurfaceRects(window_.get(), presented_.data(),
                               static_cast<int>(presented_.size()));
}

void WindowCanvas::dropTexture() {
  whole_ = true;
  texture_.reset();
  shown_ = {};
  shown_drawn_ = false;
  texture_width_ = 0;
  texture_height_ = 0;
}

}  // namespace zanfly
