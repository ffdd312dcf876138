// The text-input rectangle of the SDL host: input methods show their candidates at the
// place the program's caret has, mapped from the client area into the window the way
// frames are shown in it.

#include "platform/host/sdl/SdlHost.h"

#include <SDL.h>

namespace Lumo {

void SdlHost::SetTextInputRect(uint32_t id, const RECT& client) {
  auto it = mWindows.find(id);
  if (!mVideo || it == mWindows.end())
    return;
  const Win& w = it->second;
  int ox = 0, oy = 0, ow = 0, oh = 0;
  if (!Letterbox(w, ox, oy, ow, oh) || ow <= 0 || oh <= 0)
    return;
  // The letterbox is in drawn pixels; the rectangle is in window points.
  int ww = 0, wh = 0, pw = 0, ph = 0;
  SDL_GetWindowSize(w.window, &ww, &wh);
  if (!w.renderer || SDL_GetRendererOutputSize(w.renderer, &pw, &ph) != 0) {
    pw = ww;
    ph = wh;
  }
  if (ww <= 0 || wh <= 0 || pw <= 0 || ph <= 0)
    return;
  auto toX = [&](long long x) {
    return static_cast<int>((ox + x * ow / w.clientW) * ww / pw);
  };
  auto toY = [&](long long y) {
    return static_cast<int>((oy + y * oh / w.clientH) * wh / ph);
  };
  SDL_Rect r;
  r.x = toX(client.left);
  r.y = toY(client.top);
  r.w = toX(client.right) - r.x;
  r.h = toY(client.bottom) - r.y;
  SDL_SetTextInputRect(&r);
}

} // namespace Lumo
