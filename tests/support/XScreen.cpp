// Reading the X screen for the screenshot tests and moving its pointer, through Xlib
// and its test extension loaded at run time (the test programs do not link them).

#include "support/XScreen.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dlfcn.h>

#include <cstdint>
#include <vector>

// Reads a rectangle of the root window through Xlib, loaded at run time.
bool GrabScreen(int x, int y, int w, int h, std::vector<uint32_t>& out) {
  // The rectangle must lie inside the root window, as XGetImage requires. On failure out is left
  // untouched.
  void* lib = dlopen("libX11.so.6", RTLD_NOW);
  if (!lib)
    return false;
  auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(lib, "XOpenDisplay"));
  auto close = reinterpret_cast<int (*)(Display*)>(dlsym(lib, "XCloseDisplay"));
  auto getImage = reinterpret_cast<XImage* (*)(Display*, Drawable, int, int, unsigned, unsigned, unsigned long, int)>(
      dlsym(lib, "XGetImage"));
  auto sync = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(lib, "XSync"));
  bool ok = false;
  if (open && close && getImage && sync) {
    if (Display* dpy = open(nullptr)) {
      sync(dpy, False);
      XImage* img = getImage(dpy, DefaultRootWindow(dpy), x, y, static_cast<unsigned>(w),
                             static_cast<unsigned>(h), AllPlanes, ZPixmap);
      if (img) {
        // Counts the zero bits below a channel's mask, which is how far the channel must move
        // down.
        auto shiftOf = [](unsigned long m) {
          int s = 0;
          while (m && !(m & 1)) {
            m >>= 1;
            ++s;
          }
          return s;
        };
        auto widthOf = [](unsigned long m) {
          int n = 0;
          // m &= m - 1 clears the lowest set bit, so the loop runs once per bit of the mask.
          for (; m; m &= m - 1)
            ++n;
          return n;
        };
        unsigned long masks[3] = {img->red_mask, img->green_mask, img->blue_mask};
        out.assign(static_cast<size_t>(w) * h, 0);
        for (int j = 0; j < h; ++j)
          for (int i = 0; i < w; ++i) {
            unsigned long p = img->f.get_pixel(img, i, j);
            uint32_t argb = 0;
            for (int c = 0; c < 3; ++c) {
              // Each channel is brought to 8 bits whatever the screen's depth. With a red mask of
              // 0xF800 the shift is 11 and the width 5, so full red becomes 31, then 31 << 3 =
              // 248, and lands as 0xF80000. The low bits stay zero, so such a screen never yields
              // 0xFF.
              int bits = widthOf(masks[c]);
              uint32_t v = static_cast<uint32_t>((p & masks[c]) >> shiftOf(masks[c]));
              v = bits >= 8 ? v >> (bits - 8) : v << (8 - bits);
              argb |= v << (16 - 8 * c);
            }
            out[static_cast<size_t>(j) * w + i] = argb;
          }
        img->f.destroy_image(img);
        ok = true;
      }
      close(dpy);
    }
  }
  // Unload only after the image and the display are gone, since both are freed by code inside the
  // library.
  dlclose(lib);
  return ok;
}


namespace LumoTest {

namespace {

// Runs one call of the test extension on a connection of its own, flushed at once.
template <typename F> bool WithTestExtension(F call) {
  // Both libraries are needed even by a call that uses only Xlib, so without libXtst the result is
  // false.
  void* x11 = dlopen("libX11.so.6", RTLD_NOW);
  void* xtst = dlopen("libXtst.so.6", RTLD_NOW);
  bool ok = false;
  if (x11 && xtst) {
    auto open = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto close = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    auto sync = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(x11, "XSync"));
    if (open && close && sync) {
      if (Display* dpy = open(nullptr)) {
        ok = call(dpy, xtst);
        // Waits until the server has processed the request, so the caller can rely on it having
        // arrived.
        sync(dpy, False);
        close(dpy);
      }
    }
  }
  if (xtst)
    dlclose(xtst);
  if (x11)
    dlclose(x11);
  return ok;
}

} // namespace

bool XPointerMove(int x, int y) {
  return WithTestExtension([&](Display* dpy, void* xtst) {
    // The -1 means the screen the pointer is on now, and the final 0 asks for no delay.
    auto move = reinterpret_cast<int (*)(Display*, int, int, int, unsigned long)>(
        dlsym(xtst, "XTestFakeMotionEvent"));
    return move && move(dpy, -1, x, y, 0) != 0;
  });
}

bool XPointerButton(bool down) {
  return WithTestExtension([&](Display* dpy, void* xtst) {
    auto button = reinterpret_cast<int (*)(Display*, unsigned, Bool, unsigned long)>(
        dlsym(xtst, "XTestFakeButtonEvent"));
    // Button 1 is the left one. The press outlives this connection's call, so a caller must send
    // the matching release itself.
    return button && button(dpy, 1, down ? True : False, 0) != 0;
  });
}

bool XResizeWindow(SDL_Window* sdlWindow, int w, int h) {
  SDL_SysWMinfo info;
  // SDL requires the version to be filled in before it will fill the rest of the structure.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(sdlWindow, &info) || info.subsystem != SDL_SYSWM_X11)
    return false;
  // Window ids belong to the server, not to a connection, so SDL's id is valid on the separate one
  // opened here.
  const Window window = info.info.x11.window;
  return WithTestExtension([&](Display* dpy, void*) {
    // RTLD_NOLOAD only finds the copy WithTestExtension already loaded, but still adds a
    // reference, which the dlclose below gives back.
    void* x11 = dlopen("libX11.so.6", RTLD_NOW | RTLD_NOLOAD);
    auto resize = x11 ? reinterpret_cast<int (*)(Display*, Window, unsigned, unsigned)>(dlsym(x11, "XResizeWindow"))
                      : nullptr;
    bool ok = resize && resize(dpy, window, static_cast<unsigned>(w), static_cast<unsigned>(h)) != 0;
    if (x11)
      dlclose(x11);
    return ok;
  });
}

} // namespace LumoTest
