// Presenting a frame, scaled into the window the way the host shows the client area.
// Through SDL's renderer: a streaming texture in the frame's own format (no
// conversion on our side) that takes only the parts that changed. Where that
// renderer would be OpenGL rasterised in software, every present would cost a
// full-window textured draw on the processor: there the frame goes through the
// window's own surface instead, only its changed parts scaled and converted into it
// and sent to the screen. A frame that changed nothing presents nothing, unless the
// window needs its picture again (new, exposed, resized).

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/host/sdl/SdlHost.h"

namespace Lumo {

namespace {

// The masks must match one of four layouts exactly; anything else gives UNKNOWN, which makes
// PresentSurface return false before it touches the window. Neither 32-bit layout has alpha, so
// the frame's top byte carries no meaning.
Uint32 SdlFormat(int bpp, uint32_t r, uint32_t g, uint32_t b) {
  if (bpp == 16 && r == 0xF800 && g == 0x07E0 && b == 0x001F)
    return SDL_PIXELFORMAT_RGB565;
  if (bpp == 16 && r == 0x7C00 && g == 0x03E0 && b == 0x001F)
    return SDL_PIXELFORMAT_RGB555;
  if (bpp == 32 && r == 0xFF0000 && g == 0xFF00 && b == 0xFF)
    return SDL_PIXELFORMAT_RGB888;
  if (bpp == 32 && r == 0xFF && g == 0xFF00 && b == 0xFF0000)
    return SDL_PIXELFORMAT_BGR888;
  return SDL_PIXELFORMAT_UNKNOWN;
}

// Prints SDL's last error, so it has to run straight after the failing call, before another SDL
// call can replace the text.
void Debug(const char* what) {
  if (std::getenv("LUMO_DEBUG"))
    std::fprintf(stderr, "SdlHost: %s: %s\n", what, SDL_GetError());
}

// Whether the OpenGL context current on this thread rasterises on the processor.
bool SoftwareGL(std::string& name) {
  using GetString = const unsigned char* (*)(unsigned int);
  // Looked up through SDL, so nothing links to OpenGL directly. It needs a current context, which
  // ChoosePath has from the OpenGL renderer it has just created.
  auto get = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* renderer = get ? get(0x1F01 /* GL_RENDERER */) : nullptr;
  if (!renderer)
    return false;
  name = reinterpret_cast<const char*>(renderer);
  std::string lower = name;
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* soft : {"llvmpipe", "softpipe", "swrast"})
    if (lower.find(soft) != std::string::npos)
      return true;
  return false;
}

// A colour channel of `bits` bits widened to eight.
uint32_t Widen(uint32_t v, int bits) {
  const uint32_t top = (1u << bits) - 1;
  // Adding half of top rounds to nearest, and both ends stay exact: with 5 bits, 0 gives 0, 16
  // gives 4095 / 31 = 132 and 31 gives 255.
  return (v * 255 + top / 2) / top;
}

// Copies bytewise because a window pixel need not be aligned for its size. For three-byte pixels
// the first three bytes of v in memory are taken, which are its low ones on a little-endian
// machine.
void Store(uint8_t* at, int bytes, uint32_t v) {
  if (bytes == 4)
    std::memcpy(at, &v, 4);
  else if (bytes == 2) {
    const uint16_t s = static_cast<uint16_t>(v);
    std::memcpy(at, &s, 2);
  } else
    std::memcpy(at, &v, static_cast<size_t>(bytes));
}

} // namespace

const char* SdlHost::PresentPath(uint32_t id) const {
  auto it = mWindows.find(id);
  if (it == mWindows.end())
    return "";
  return it->second.path == 1 ? "renderer" : it->second.path == 2 ? "surface" : "";
}

bool SdlHost::PresentFrame(uint32_t id, const uint32_t* pixels, int width, int height, int pitchBytes,
                           const RECT& dest) {
  // A count of -1 means the changes are unknown, so the whole frame is drawn; 0 would mean that
  // nothing changed.
  return PresentSurface(id, pixels, 32, 0xFF0000, 0xFF00, 0xFF, width, height, pitchBytes, dest, nullptr, -1);
}

bool SdlHost::PresentSurface(uint32_t id, const void* pixels, int bpp, uint32_t redMask, uint32_t greenMask,
                             uint32_t blueMask, int width, int height, int pitchBytes, const RECT& dest,
                             const RECT* changed, int changedCount) {
  auto it = mWindows.find(id);
  Uint32 format = SdlFormat(bpp, redMask, greenMask, blueMask);
  // Checked before ChoosePath, so a call with unusable arguments never creates a renderer or
  // settles the window's path.
  if (it == mWindows.end() || !pixels || width <= 0 || height <= 0 || format == SDL_PIXELFORMAT_UNKNOWN)
    return false;
  Win& w = it->second;
  if (!ChoosePath(w))
    return false;
  // LUMO_PRESENT=whole: every frame is uploaded and shown whole through the renderer,
  // changed or not (what presenting costs without the change tracking).
  if ((changedCount > 0 && !changed) || w.whole)
    changedCount = -1;
  if (w.path == 1)
    return ShowTexture(w, pixels, format, width, height, pitchBytes, dest, changed, changedCount);
  return ShowOnSurface(w, pixels, format, width, height, pitchBytes, dest, changed, changedCount);
}

bool SdlHost::ChoosePath(Win& w) {
  // The choice is kept in path, so the renderer probing below is not repeated for each frame.
  if (w.path != 0)
    return true;
  // LUMO_PRESENT=renderer or =surface takes one path whatever the machine.
  std::string forced = Setting("LUMO_PRESENT");
  w.stale = true;
  if (forced == "whole") {
    w.whole = true;
    forced = "renderer";
  }
  if (forced != "surface") {
    // SDL picks the driver first and its software renderer is the second try. If both fail,
    // w.renderer stays null and the window surface is used.
    w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (!w.renderer)
      w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer)
      Debug("renderer");
  }
  if (w.renderer) {
    SDL_RendererInfo info{};
    const bool gl = SDL_GetRendererInfo(w.renderer, &info) == 0 && info.name &&
                    (std::strcmp(info.name, "opengl") == 0 || std::strcmp(info.name, "opengles2") == 0);
    std::string name;
    if (forced != "renderer" && gl && SoftwareGL(name)) {
      if (std::getenv("LUMO_DEBUG"))
        std::fprintf(stderr, "SdlHost: OpenGL is drawn in software (%s): presenting through the window surface\n",
                     name.c_str());
      // SDL does not let a window's surface be combined with a renderer on the same window, so the
      // renderer has to go before ShowOnSurface asks for the surface.
      SDL_DestroyRenderer(w.renderer);
      w.renderer = nullptr;
    } else {
      // Presents wait for the vertical blank where the driver can.
      w.vsync = SDL_RenderSetVSync(w.renderer, 1) == 0 && gl;
      w.path = 1;
      return true;
    }
  }
  w.path = 2;
  return true;
}

bool SdlHost::DestInWindow(const Win& w, const RECT& dest, Box& to) const {
  int ox = 0, oy = 0, ow = 0, oh = 0;
  if (!Letterbox(w, ox, oy, ow, oh))
    return false;
  // Scales client units to letterbox pixels, multiplying in 64 bits so that large values cannot
  // overflow. With a client width of 640 shown 1280 wide at ox 320, a left of 100 lands at 320 +
  // 100 * 1280 / 640 = 520, and a width of 200 becomes 400.
  to.x = ox + static_cast<int>(static_cast<long long>(dest.left) * ow / w.clientW);
  to.y = oy + static_cast<int>(static_cast<long long>(dest.top) * oh / w.clientH);
  to.w = static_cast<int>(static_cast<long long>(dest.right - dest.left) * ow / w.clientW);
  to.h = static_cast<int>(static_cast<long long>(dest.bottom - dest.top) * oh / w.clientH);
  // A rectangle that scales down to nothing counts as a failure, and both callers then return
  // false without drawing.
  return to.w > 0 && to.h > 0;
}

void SdlHost::PaceToRefresh(Win& w) {
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(w.window);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0 || mode.refresh_rate <= 0)
    return;
  // At 60 Hz the period is 1000 / 60 = 16 ms, so a present 10 ms after the last one sleeps 6 ms.
  // The unsigned subtraction below stays right when the tick counter wraps.
  const uint32_t period = 1000u / static_cast<uint32_t>(mode.refresh_rate);
  const uint32_t since = Ticks() - w.lastPresent;
  if (since < period)
    Sleep(period - since);
}

bool SdlHost::ShowTexture(Win& w, const void* pixels, uint32_t format, int width, int height, int pitchBytes,
                          const RECT& dest, const RECT* changed, int changedCount) {
  if (!w.texture || w.textureFormat != format || w.textureW != width || w.textureH != height) {
    if (w.texture)
      SDL_DestroyTexture(w.texture);
    w.texture = SDL_CreateTexture(w.renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
    // The old texture is already destroyed here, and the null left in w.texture makes the next
    // present try again.
    if (!w.texture) {
      Debug("texture");
      return false;
    }
    w.textureFormat = format;
    w.textureW = width;
    w.textureH = height;
    // A new texture holds none of the picture yet, so uploading just the changed parts would leave
    // the rest undefined.
    w.stale = true;
  }
  Box to;
  if (!DestInWindow(w, dest, to))
    return false;
  if (!(to == w.lastTo))
    w.stale = true;
  // Tested only after the texture and the position have been checked, since either can set stale
  // and so force a present of an unchanged frame.
  if (!w.stale && changedCount == 0)
    return true;
  const auto* base = static_cast<const uint8_t*>(pixels);
  if (w.stale || changedCount < 0) {
    if (SDL_UpdateTexture(w.texture, nullptr, pixels, pitchBytes) != 0)
      return false;
  } else {
    const int bytes = SDL_BYTESPERPIXEL(format);
    for (int i = 0; i < changedCount; ++i) {
      // Changed rectangles may reach outside the frame; they are cut to it, with right and bottom
      // exclusive, and empty ones are skipped.
      const int l = std::max<int>(0, changed[i].left), t = std::max<int>(0, changed[i].top);
      const int r = std::min<int>(width, changed[i].right), b = std::min<int>(height, changed[i].bottom);
      if (r <= l || b <= t)
        continue;
      SDL_Rect part{l, t, r - l, b - t};
      // The source pointer moves to the part's first pixel while the pitch stays that of the whole
      // frame. At 2 bytes per pixel and a pitch of 1280, a part at (10, 2) starts at byte 2 * 1280
      // + 10 * 2 = 2580.
      if (SDL_UpdateTexture(w.texture, &part, base + static_cast<size_t>(t) * pitchBytes + static_cast<size_t>(l) * bytes,
                            pitchBytes) != 0)
        return false;
    }
  }
  if (!w.vsync)
    PaceToRefresh(w);
  SDL_Rect r{to.x, to.y, to.w, to.h};
  SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
  // SDL does not promise that the back buffer survives a present, so the black bars and the whole
  // texture are redrawn even when only a small part was uploaded.
  SDL_RenderClear(w.renderer);
  SDL_RenderCopy(w.renderer, w.texture, nullptr, &r);
  SDL_RenderPresent(w.renderer);
  w.lastTo = to;
  w.stale = false;
  w.lastPresent = Ticks();
  return true;
}

bool SdlHost::ShowOnSurface(Win& w, const void* pixels, uint32_t format, int width, int height, int pitchBytes,
                            const RECT& dest, const RECT* changed, int changedCount) {
  // Asked for at each present and not stored, because SDL replaces the surface when the window is
  // resized and the old pointer is then invalid.
  SDL_Surface* screen = SDL_GetWindowSurface(w.window);
  if (!screen) {
    Debug("window surface");
    return false;
  }
  Box to;
  if (!DestInWindow(w, dest, to))
    return false;
  SurfaceScale& sc = w.scale;
  // The sample tables depend only on these sizes and the position, so they are rebuilt when one of
  // them changes and reused otherwise.
  if (sc.frameW != width || sc.frameH != height || !(sc.to == to) || sc.surfaceW != screen->w ||
      sc.surfaceH != screen->h) {
    // Nearest samples from the window pixels' centres, as the renderer takes them.
    sc.frameW = width;
    sc.frameH = height;
    sc.to = to;
    sc.surfaceW = screen->w;
    sc.surfaceH = screen->h;
    auto map = [](int frame, int window, std::vector<int>& src, std::vector<int>& first) {
      src.resize(static_cast<size_t>(window));
      // The extra last entry stays at window, so first[s] to first[s + 1] is a valid half-open
      // range even for the last frame column.
      first.assign(static_cast<size_t>(frame) + 1, window);
      // Runs backwards so that the lowest window index showing a sample is the one written last.
      // Enlarging 2 to 4 gives src 0, 0, 1, 1 and first 0, 2, 4.
      for (int i = window - 1; i >= 0; --i) {
        const int s = static_cast<int>((2LL * i + 1) * frame / (2LL * window));
        src[static_cast<size_t>(i)] = s;
        first[static_cast<size_t>(s)] = i;
      }
      // When shrinking, frame columns that no window pixel samples take over the next column's
      // start, so their range is empty. Reducing 4 to 2 gives src 1, 3 and first 0, 0, 1, 1, 2: a
      // change in column 0 alone draws nothing.
      for (int s = frame - 1; s >= 0; --s)
        first[static_cast<size_t>(s)] = std::min(first[static_cast<size_t>(s)], first[static_cast<size_t>(s) + 1]);
    };
    map(width, to.w, sc.srcX, sc.firstX);
    map(height, to.h, sc.srcY, sc.firstY);
    w.stale = true;
  }
  // The colour table depends on the two pixel formats alone, so it survives a resize that keeps
  // them.
  if (sc.srcFormat != format || sc.dstFormat != screen->format->format) {
    sc.srcFormat = format;
    sc.dstFormat = screen->format->format;
    if (SDL_BYTESPERPIXEL(format) == 2) {
      const bool six = format == SDL_PIXELFORMAT_RGB565;
      sc.lut.resize(65536);
      for (uint32_t v = 0; v < 65536; ++v) {
        const uint32_t r = six ? (v >> 11) & 31 : (v >> 10) & 31;
        const uint32_t g = six ? (v >> 5) & 63 : (v >> 5) & 31;
        const uint32_t b = v & 31;
        sc.lut[v] = SDL_MapRGB(screen->format, static_cast<Uint8>(Widen(r, 5)),
                               static_cast<Uint8>(Widen(g, six ? 6 : 5)), static_cast<Uint8>(Widen(b, 5)));
      }
    } else {
      // Per channel: a packed pixel is the three channels' bits together.
      sc.lut.resize(3 * 256);
      for (uint32_t v = 0; v < 256; ++v) {
        const Uint8 c = static_cast<Uint8>(v);
        sc.lut[v] = SDL_MapRGB(screen->format, c, 0, 0);
        sc.lut[256 + v] = SDL_MapRGB(screen->format, 0, c, 0);
        sc.lut[512 + v] = SDL_MapRGB(screen->format, 0, 0, c);
      }
    }
    w.stale = true;
  }
  if (!(to == w.lastTo))
    w.stale = true;
  if (!w.stale && changedCount == 0)
    return true;

  const int bytes = screen->format->BytesPerPixel;
  const bool sixteen = SDL_BYTESPERPIXEL(format) == 2;
  const bool bgr = format == SDL_PIXELFORMAT_BGR888;
  // With equal channel layouts the pixel is copied without the table; only the surface's alpha
  // bits, if it has any, are set to opaque.
  const bool same = format == SDL_PIXELFORMAT_RGB888 && bytes == 4 && screen->format->Rmask == 0xFF0000 &&
                    screen->format->Gmask == 0xFF00 && screen->format->Bmask == 0xFF;
  const uint32_t alpha = screen->format->Amask;
  const auto* src = static_cast<const uint8_t*>(pixels);
  // From here to the unlock there must be no early return, or the surface would stay locked.
  if (SDL_MUSTLOCK(screen) && SDL_LockSurface(screen) != 0)
    return false;
  auto* dst = static_cast<uint8_t*>(screen->pixels);
  // The window pixels [x0, x1) x [y0, y1) of the frame's picture, drawn from the frame.
  auto draw = [&](int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y) {
      const uint8_t* row = src + static_cast<size_t>(sc.srcY[static_cast<size_t>(y)]) * pitchBytes;
      uint8_t* out = dst + static_cast<size_t>(to.y + y) * screen->pitch + static_cast<size_t>(to.x + x0) * bytes;
      for (int x = x0; x < x1; ++x, out += bytes) {
        const int sx = sc.srcX[static_cast<size_t>(x)];
        uint32_t v;
        if (sixteen) {
          uint16_t p;
          std::memcpy(&p, row + static_cast<size_t>(sx) * 2, 2);
          v = sc.lut[p];
        } else {
          uint32_t p;
          std::memcpy(&p, row + static_cast<size_t>(sx) * 4, 4);
          if (same) {
            v = p | alpha;
          } else {
            // Green sits in the middle byte in both orders, so only red and blue trade places.
            const uint32_t r = bgr ? p & 0xFF : (p >> 16) & 0xFF, b = bgr ? (p >> 16) & 0xFF : p & 0xFF;
            v = sc.lut[r] | sc.lut[256 + ((p >> 8) & 0xFF)] | sc.lut[512 + b];
          }
        }
        Store(out, bytes, v);
      }
    }
  };
  // Only the window pixels that lie on the surface.
  const int clipX0 = std::max(0, -to.x), clipX1 = std::min(to.w, screen->w - to.x);
  const int clipY0 = std::max(0, -to.y), clipY1 = std::min(to.h, screen->h - to.y);
  std::vector<SDL_Rect> sent;
  if (w.stale || changedCount < 0) {
    // Clears the bars around the picture as well, which is why the whole surface is sent
    // afterwards.
    SDL_FillRect(screen, nullptr, SDL_MapRGB(screen->format, 0, 0, 0));
    if (clipX1 > clipX0 && clipY1 > clipY0)
      draw(clipX0, clipX1, clipY0, clipY1);
    sent.push_back(SDL_Rect{0, 0, screen->w, screen->h});
  } else {
    for (int i = 0; i < changedCount; ++i) {
      // Clamping keeps the indices inside firstX and firstY, which have one entry more than the
      // frame, so r = width is allowed. In the 2 to 4 example, a change in column 1 redraws window
      // columns 2 and 3.
      const int l = std::clamp<int>(changed[i].left, 0, width), r = std::clamp<int>(changed[i].right, 0, width);
      const int t = std::clamp<int>(changed[i].top, 0, height), b = std::clamp<int>(changed[i].bottom, 0, height);
      const int x0 = std::max(clipX0, sc.firstX[static_cast<size_t>(l)]);
      const int x1 = std::min(clipX1, sc.firstX[static_cast<size_t>(r)]);
      const int y0 = std::max(clipY0, sc.firstY[static_cast<size_t>(t)]);
      const int y1 = std::min(clipY1, sc.firstY[static_cast<size_t>(b)]);
      if (x1 <= x0 || y1 <= y0)
        continue;
      draw(x0, x1, y0, y1);
      sent.push_back(SDL_Rect{to.x + x0, to.y + y0, x1 - x0, y1 - y0});
    }
  }
  if (SDL_MUSTLOCK(screen))
    SDL_UnlockSurface(screen);
  w.lastTo = to;
  w.stale = false;
  // The changes touched only frame pixels that the window does not show, so there is nothing to
  // send and no reason to wait.
  if (sent.empty())
    return true;
  // Waiting after the drawing lets the time spent on it count towards the refresh period.
  PaceToRefresh(w);
  w.lastPresent = Ticks();
  if (SDL_UpdateWindowSurfaceRects(w.window, sent.data(), static_cast<int>(sent.size())) != 0) {
    Debug("window surface update");
    // The window may lack parts of this frame, and the next change list would not name them, so
    // the next present has to be whole.
    w.stale = true;
    return false;
  }
  return true;
}

} // namespace Lumo
