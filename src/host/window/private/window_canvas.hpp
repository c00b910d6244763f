// The SDL window and what draws into it: the video subsystem (started here and only here, so
// that the terminal and headless front ends never touch video), the window, and one of two ways
// of drawing. Where the host has OpenGL in hardware, a renderer with vsync and a streaming
// texture of the picture's own size (640x200 or 320x200), uploaded only when the picture
// changed, which the renderer scales (nearest neighbour) into the 4:3 area. Elsewhere the
// window's own surface: only the window pixels that show changed picture pixels are scaled (the
// one scaling, at pixel centres, as the renderer samples), a few rectangles around them are
// sent to the display (on X11 without waiting for it, when they are small), and a frame
// without change sends nothing. Every SDL object is owned by a handle that gives it back in the
// right order. Main thread only, like all of SDL's video.
#pragma once

#include <SDL_render.h>
#include <SDL_video.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/window/private/picture_scaler.hpp"
#include "host/window/private/x_surface_sender.hpp"
#include "host/window/window_front_end.hpp"
#include "machine/indexed_picture.hpp"

namespace zanfly {

class WindowCanvas {
 public:
  // Starts SDL's video and opens the window, shown at once. Throws WindowUnavailable.
  explicit WindowCanvas(const WindowOptions& options);
  ~WindowCanvas();
  WindowCanvas(const WindowCanvas&) = delete;
  WindowCanvas& operator=(const WindowCanvas&) = delete;

  std::uint32_t windowId() const;
  SDL_Window* window() const { return window_.get(); }
  // Which renderer draws: "software", "opengl" and so on.
  std::string rendererName() const;
  bool fullscreen() const;
  void setFullscreen(bool on);
  // What the window's size left out of what was asked (a --scale larger than the screen holds),
  // in a few words; empty when it opened as asked.
  const std::string& sizeNotice() const { return size_notice_; }

  // Draws `picture` scaled into the 4:3 area of the window's drawable size with `bar_rgb`
  // (0xRRGGBB) in the bars, and keeps it to tell the next picture's changes. Nothing shows
  // until present().
  void draw(const IndexedPicture& picture, std::uint32_t bar_rgb);
  // The same where `changed` tells the tiles in which `picture` may differ from the picture of
  // the draw before (as a KeptPicture's update tells them): only those are looked at.
  void draw(const IndexedPicture& picture, const ChangedTiles& changed, std::uint32_t bar_rgb);
  // Reads what draw() left, the whole drawable area (for tests and checks).
  Frame readBack() const;
  // Shows what was drawn, at the next vertical blank where vsync is on.
  void present();
  // How many pictures draw() has uploaded (for tests: a redraw of the same one uploads none).
  std::uint64_t uploads() const { return uploads_; }
  // Forgets the picture's texture (its device was lost); the next draw() makes a new one.
  void dropTexture();
  // The window lost what it showed (exposed, resized): the next draw() draws all of it.
  void invalidate() { whole_ = true; }
  // The window parts that the last present() sent to the display (none: nothing; for tests).
  const std::vector<SDL_Rect>& lastPresented() const { return presented_; }

 private:
  struct SdlVideo {
    SdlVideo();
    ~SdlVideo();
    SdlVideo(const SdlVideo&) = delete;
    SdlVideo& operator=(const SdlVideo&) = delete;
  };
  struct WindowDeleter {
    void operator()(SDL_Window* window) const { SDL_DestroyWindow(window); }
  };
  struct RendererDeleter {
    void operator()(SDL_Renderer* renderer) const { SDL_DestroyRenderer(renderer); }
  };
  struct TextureDeleter {
    void operator()(SDL_Texture* texture) const { SDL_DestroyTexture(texture); }
  };

  // Members are destroyed in reverse: texture, renderer, window, then video itself.
  SdlVideo video_;
  std::unique_ptr<SDL_Window, WindowDeleter> window_;
  // What sends a small change of the window surface (null with a renderer).
  std::unique_ptr<XSurfaceSender> sender_;
  std::unique_ptr<SDL_Renderer, RendererDeleter> renderer_;
  std::unique_ptr<SDL_Texture, TextureDeleter> texture_;
  int texture_width_ = 0;
  int texture_height_ = 0;
  std::string size_notice_;
  IndexedPicture shown_;  // the picture the texture (or the window's surface) holds
  // Whether shown_ is the picture of a draw told its tiles, against which the next draw's tiles
  // are told.
  bool shown_drawn_ = false;
  ChangedTiles every_tile_;  // for a draw that tells no tiles
  std::uint64_t uploads_ = 0;

  struct SurfaceDeleter {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
  };
  // Drawing on the window's surface: where it is 32-bit RGB on itself, else on a 32-bit RGB
  // copy of the whole window, whose changed parts present() copies (converting) to it.
  void drawOnSurface(const IndexedPicture& picture, const ChangedTiles& changed,
                     std::uint32_t bar_rgb);
  // Adds a window part for present() to send (all of them become the one rectangle around
  // them beyond kMostRects).
  void addDirty(const SDL_Rect& rect);
  // Runs of a row (and rectangles of a band) with fewer unchanged picture pixels than this
  // between them are drawn and sent as one.
  static constexpr int kJoinPixels = 8;
  // What is sent is cut into bands of this many picture rows.
  static constexpr int kBandRows = 2;
  static constexpr std::size_t kMostRects = 256;
  // A present of at most this many window pixels is sent without waiting for the display
  // (XSurfaceSender); a larger one through SDL's shared memory.
  static constexpr int kMostPixelsSentAtOnce = 1 << 16;
  std::unique_ptr<SDL_Surface, SurfaceDeleter> frame_;  // only for a window surface not 32-bit RGB
  SDL_Surface* drawn_ = nullptr;  // what the window is drawn on: its own surface or frame_
  int drawn_width_ = 0;
  int drawn_height_ = 0;
  bool whole_ = true;                // the next draw() draws the whole window
  std::uint32_t bar_rgb_ = 0;        // the bars' colour in frame_
  std::vector<SDL_Rect> dirty_;      // what present() must send
  std::vector<SDL_Rect> presented_;  // what the last present() sent
  std::vector<int> column_of_;       // the picture column each window column of the area shows
  std::vector<int> row_of_;          // the picture row each window row of the area shows
  std::vector<int> first_column_;    // the first window column showing picture column i or later
  std::vector<int> first_row_;       // the first window row showing picture row i or later
  std::vector<PixelSpan> spans_;     // the picture's changed runs, row by row
  std::vector<PixelSpan> band_;      // those of one band, left to right
};

}  // namespace zanfly
