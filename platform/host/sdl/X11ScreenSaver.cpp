/*
 * Asks the X server for its screen-saver timeout and whether the saver is showing now. The Xlib
 * and XScreenSaver functions are looked up at run time on the first query that reaches an X11
 * window and kept in one table; a missing library or symbol leaves a null entry, which is tested
 * before use. Where SDL was built without X11, the query just resets the result and returns false.
 */
#include "platform/host/sdl/X11ScreenSaver.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <dlfcn.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/extensions/scrnsaver.h>
#endif

namespace Lumo {

#if defined(SDL_VIDEO_DRIVER_X11)

namespace {

struct XFunctions {
  int (*getScreenSaver)(Display*, int*, int*, int*, int*) = nullptr;
  int (*free)(void*) = nullptr;
  Bool (*queryExtension)(Display*, int*, int*) = nullptr;
  XScreenSaverInfo* (*allocInfo)() = nullptr;
  Status (*queryInfo)(Display*, Drawable, XScreenSaverInfo*) = nullptr;
};

template <typename F> void Take(void* library, const char* name, F& out) {
  out = library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

// Loaded once; the libraries stay for the run (SDL's X11 driver holds Xlib anyway).
const XFunctions& Functions() {
  static const XFunctions f = [] {
    XFunctions x;
    void* xlib = dlopen("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    Take(xlib, "XGetScreenSaver", x.getScreenSaver);
    Take(xlib, "XFree", x.free);
    void* xss = dlopen("libXss.so.1", RTLD_NOW | RTLD_LOCAL);
    Take(xss, "XScreenSaverQueryExtension", x.queryExtension);
    Take(xss, "XScreenSaverAllocInfo", x.allocInfo);
    Take(xss, "XScreenSaverQueryInfo", x.queryInfo);
    return x;
  }();
  return f;
}

} // namespace

bool QueryX11ScreenSaver(SDL_Window* window, X11ScreenSaverState& out) {
  out = X11ScreenSaverState();
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo reads the version to learn which layout the caller's structure has, so it
  // must be filled in first.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
    return false;
  const XFunctions& x = Functions();
  if (!x.getScreenSaver)
    return false;
  Display* display = info.info.x11.display;
  int timeout = 0, interval = 0, blanking = 0, exposures = 0;
  x.getScreenSaver(display, &timeout, &interval, &blanking, &exposures);
  out.timeout = timeout > 0 ? timeout : 0;
  int event = 0, error = 0;
  // The extension supplies only the running state. Without it the query still succeeds with the
  // timeout, and running keeps its default.
  if (x.queryExtension && x.allocInfo && x.queryInfo && x.free && x.queryExtension(display, &event, &error)) {
    if (XScreenSaverInfo* saver = x.allocInfo()) {
      if (x.queryInfo(display, DefaultRootWindow(display), saver))
        out.running = saver->state == ScreenSaverOn;
      // Xlib allocated this structure, so XFree has to release it, which is why a missing XFree
      // rules out the whole branch.
      x.free(saver);
    }
  }
  return true;
}

#else

bool QueryX11ScreenSaver(SDL_Window*, X11ScreenSaverState& out) {
  out = X11ScreenSaverState();
  return false;
}

#endif

} // namespace Lumo
