// Presenting a display surface: the primary's pixels go to a streaming texture of the
// same format (no conversion on our side), scaled into the window the way the host
// shows the client area.

#include <SDL.h>

#include <cstdio>

#include "platform/host/sdl/SdlHost.h"

namespace Lumo {

namespace {

constexpr const char* kSurfaceTexture = "lumo.surface-texture";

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

} // namespace

bool SdlHost::PresentSurface(uint32_t id, const void* pixels, int bpp, uint32_t redMask, uint32_t greenMask,
                             uint32_t blueMask, int width, int height, int pitchBytes, const RECT& dest) {
  auto it = mWindows.find(id);
  Uint32 format = SdlFormat(bpp, redMask, greenMask, blueMask);
  if (it == mWindows.end() || !pixels || width <= 0 || height <= 0 || format == SDL_PIXELFORMAT_UNKNOWN)
    return false;
  Win& w = it->second;
  if (!w.renderer) {
    w.renderer = SDL_CreateRenderer(w.window, -1, 0);
    if (!w.renderer)
      w.renderer = SDL_CreateRenderer(w.window, -1, SDL_RENDERER_SOFTWARE);
    if (!w.renderer) {
      std::fprintf(stderr, "present: %s\n", SDL_GetError());
      return false;
    }
  }
  // The texture lives with the window (and its renderer), kept in the window's data.
  auto* texture = static_cast<SDL_Texture*>(SDL_GetWindowData(w.window, kSurfaceTexture));
  Uint32 tf = 0;
  int tw = 0, th = 0;
  if (texture && (SDL_QueryTexture(texture, &tf, nullptr, &tw, &th) != 0 || tf != format || tw != width ||
                  th != height)) {
    SDL_DestroyTexture(texture);
    texture = nullptr;
  }
  if (!texture) {
    texture = SDL_CreateTexture(w.renderer, format, SDL_TEXTUREACCESS_STREAMING, width, height);
    SDL_SetWindowData(w.window, kSurfaceTexture, texture);
    if (!texture) {
      std::fprintf(stderr, "present texture: %s\n", SDL_GetError());
      return false;
    }
  }
  return ShowTexture(w, texture, pixels, pitchBytes, dest);
}

} // namespace Lumo
