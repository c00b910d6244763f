// XPutImage of the window surface's pixels through the Xlib SDL loaded; nothing without X11.
#include "host/window/private/x_surface_sender.hpp"

#include <dlfcn.h>

#include <type_traits>

#include <SDL_syswm.h>

namespace zanfly {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

struct XlibCalls {
  decltype(&XCreateGC) create_gc = nullptr;
  decltype(&XFreeGC) free_gc = nullptr;
  decltype(&XGetWindowAttributes) get_window_attributes = nullptr;
  decltype(&XCreateImage) create_image = nullptr;
  decltype(&XPutImage) put_image = nullptr;
  decltype(&XFlush) flush = nullptr;
};

// Xlib's calls, from the copy already in the process; none when there is no such copy.
const XlibCalls& xlib() {
  static const XlibCalls calls = [] {
    XlibCalls found;
    void* library = ::dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
      return found;
    }
    const auto look_up = [library](auto& call, const char* name) {
      call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(::dlsym(library, name));
      return call != nullptr;
    };
    const bool all = look_up(found.create_gc, "XCreateGC") && look_up(found.free_gc, "XFreeGC") &&
                     look_up(found.get_window_attributes, "XGetWindowAttributes") &&
                     look_up(found.create_image, "XCreateImage") &&
                     look_up(found.put_image, "XPutImage") && look_up(found.flush, "XFlush");
    // The library stays loaded: SDL holds it too.
    ::dlclose(library);
    return all ? found : XlibCalls{};
  }();
  return calls;
}

}  // namespace

XSurfaceSender::XSurfaceSender(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11 || xlib().flush == nullptr) {
    return;
  }
  Display* display = info.info.x11.display;
  XWindowAttributes attributes{};
  if (xlib().get_window_attributes(display, info.info.x11.window, &attributes) == 0 ||
      attributes.visual == nullptr) {
    return;
  }
  // The surface's 32-bit pixels, 0x00RRGGBB, are this visual's pixels as they are.
  const Visual* visual = attributes.visual;
  if (attributes.depth != 24 || visual->red_mask != 0xFF0000 || visual->green_mask != 0xFF00 ||
      visual->blue_mask != 0xFF) {
    return;
  }
  GC gc = xlib().create_gc(display, info.info.x11.window, 0, nullptr);
  if (gc == nullptr) {
    return;
  }
  display_ = display;
  window_ = info.info.x11.window;
  gc_ = gc;
  visual_ = attributes.visual;
  depth_ = attributes.depth;
}

XSurfaceSender::~XSurfaceSender() {
  if (display_ != nullptr) {
    xlib().free_gc(static_cast<Display*>(display_), static_cast<GC>(gc_));
  }
}

bool XSurfaceSender::sends(const SDL_Surface* surface) const {
  return display_ != nullptr && surface != nullptr &&
         surface->format->format == SDL_PIXELFORMAT_RGB888 && surface->pixels != nullptr;
}

void XSurfaceSender::send(const SDL_Surface* surface, const std::vector<SDL_Rect>& rects) {
  if (!sends(surface) || rects.empty()) {
    return;
  }
  auto* display = static_cast<Display*>(display_);
  // An image header over the surface's pixels, which stay the surface's: the header alone is
  // given back.
  XImage* image = xlib().create_image(
      display, static_cast<Visual*>(visual_), static_cast<unsigned>(depth_), ZPixmap, 0,
      static_cast<char*>(surface->pixels), static_cast<unsigned>(surface->w),
      static_cast<unsigned>(surface->h), 32, surface->pitch);
  if (image == nullptr) {
    return;
  }
  // The pixels are 32-bit words in this host's order.
  image->byte_order = SDL_BYTEORDER == SDL_BIG_ENDIAN ? MSBFirst : LSBFirst;
  for (const SDL_Rect& rect : rects) {
    xlib().put_image(display, window_, static_cast<GC>(gc_), image, rect.x, rect.y, rect.x, rect.y,
                     static_cast<unsigned>(rect.w), static_cast<unsigned>(rect.h));
  }
  xlib().flush(display);
  image->data = nullptr;
  image->f.destroy_image(image);  // what XDestroyImage does
}

#else  // no X11 in this SDL: SDL sends everything

XSurfaceSender::XSurfaceSender(SDL_Window* /*window*/) {}

XSurfaceSender::~XSurfaceSender() = default;

bool XSurfaceSender::sends(const SDL_Surface* /*surface*/) const {
  return false;
}

void XSurfaceSender::send(const SDL_Surface* /*surface*/, const std::vector<SDL_Rect>& /*rects*/) {}

#endif

}  // namespace zanfly
