#pragma once
// What the surface drawing code of DDImage shares: the locked surface as a pixel
// grid with its channel masks, the display's bit counts, shifts and clamp tables,
// and the spread and fold of 16-bit pixels. Included only by the DDImage sources.

#include <bit>
#include <cstdint>

#include "graphics/DDImage.h"
#include "graphics/DDInterface.h"

namespace Lumo::SurfaceDraw {

struct Channel {
  uint32_t mask = 0; // of the locked surface
  int bits = 0;      // the display's
  int shift = 0;
  const int32_t* clamp = nullptr;
  int clampSize = 0;

  // The clamp table entry for a sum of two channel values.
  uint32_t Clamp(uint32_t i) const {
    if (!clamp || clampSize <= 0)
      return 0;
    return static_cast<uint32_t>(clamp[i < static_cast<uint32_t>(clampSize) ? i : clampSize - 1]);
  }
};

struct Surface {
  uint8_t* base = nullptr;
  int32_t pitch = 0; // bytes
  int bpp = 0;
  int width = 0, height = 0;
  Channel ch[3]; // red, green, blue

  uint16_t* Row16(int y) const { return reinterpret_cast<uint16_t*>(base + static_cast<ptrdiff_t>(y) * pitch); }
  uint32_t* Row32(int y) const { return reinterpret_cast<uint32_t*>(base + static_cast<ptrdiff_t>(y) * pitch); }
  uint32_t Get(int x, int y) const { return bpp == 16 ? Row16(y)[x] : Row32(y)[x]; }
  void Put(int x, int y, uint32_t v) const {
    if (bpp == 16)
      Row16(y)[x] = static_cast<uint16_t>(v);
    else
      Row32(y)[x] = v;
  }
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
  uint32_t GMask() const { return ch[1].mask; }
  // The spread constant of 5-6-5 or 5-5-5 (by the green mask), or 0 for other masks.
  uint32_t SpreadK() const {
    if (ch[1].mask == 0x7E0)
      return 0x7E0F81Fu;
    if (ch[1].mask == 0x3E0)
      return 0x3E07C1Fu;
    return 0;
  }
};

inline uint32_t Spread(uint32_t p, uint32_t k) { return ((p << 16) | p) & k; }
inline uint32_t Fold(uint32_t q) { return (q | (q >> 16)) & 0xFFFF; }

// The locked surface of an image (its lock must be held) with the display's format.
inline Surface Locked(const DDImage& image) {
  Surface s;
  const DDSURFACEDESC& d = image.mLockedSurfaceDesc;
  s.base = static_cast<uint8_t*>(d.lpSurface);
  s.pitch = d.lPitch;
  s.bpp = static_cast<int>(d.ddpfPixelFormat.dwRGBBitCount);
  s.width = static_cast<int>(d.dwWidth);
  s.height = static_cast<int>(d.dwHeight);
  s.ch[0].mask = d.ddpfPixelFormat.dwRBitMask;
  s.ch[1].mask = d.ddpfPixelFormat.dwGBitMask;
  s.ch[2].mask = d.ddpfPixelFormat.dwBBitMask;
  if (const DDInterface* dd = image.mDDInterface) {
    s.ch[0].bits = dd->mRedBits;
    s.ch[1].bits = dd->mGreenBits;
    s.ch[2].bits = dd->mBlueBits;
    s.ch[0].shift = dd->mRedShift;
    s.ch[1].shift = dd->mGreenShift;
    s.ch[2].shift = dd->mBlueShift;
    s.ch[0].clamp = dd->mRedAddTable;
    s.ch[1].clamp = dd->mGreenAddTable;
    s.ch[2].clamp = dd->mBlueAddTable;
    for (Channel& c : s.ch)
      c.clampSize = c.bits > 0 && c.bits < 16 ? (1 << (c.bits + 1)) - 1 : 0;
  } else {
    // The display is gone: the surface's own masks still tell where each channel is,
    // so its pixels can be read back (the additive tables went with the display).
    for (Channel& c : s.ch) {
      uint32_t m = c.mask;
      c.shift = m ? std::countr_zero(m) : 0;
      c.bits = m ? std::popcount(m >> c.shift) : 0;
    }
  }
  return s;
}

// The components of a colour in channel order red, green, blue.
inline void Components(const Color& c, uint32_t v[3]) {
  v[0] = static_cast<uint32_t>(c.mRed) & 0xFF;
  v[1] = static_cast<uint32_t>(c.mGreen) & 0xFF;
  v[2] = static_cast<uint32_t>(c.mBlue) & 0xFF;
}

} // namespace Lumo::SurfaceDraw
