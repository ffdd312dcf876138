#pragma once
// Pixels of the DirectDraw stand-in's memory seen by the Direct3D back-ends: reading
// and writing one pixel, and the conversions between a surface format and 0xAARRGGBB.
// Included only by platform/d3d.

#include <cstdint>
#include <cstring>

#include "platform/ddraw/DDrawHost.h"

namespace Lumo::D3DPixels {

inline int LowBit(uint32_t m) {
  int s = 0;
  while (m && !(m & 1u)) {
    m >>= 1;
    ++s;
  }
  return s;
}
inline int Bits(uint32_t m) {
  int n = 0;
  for (; m; m &= m - 1)
    ++n;
  return n;
}

inline uint32_t Get(const DDrawSurfaceMemory& m, int x, int y) {
  const uint8_t* row = m.pixels + static_cast<size_t>(y) * m.pitch;
  if (m.bpp == 16) {
    uint16_t v;
    std::memcpy(&v, row + x * 2, 2);
    return v;
  }
  if (m.bpp == 24) return row[x * 3] | row[x * 3 + 1] << 8 | row[x * 3 + 2] << 16;
  uint32_t v;
  std::memcpy(&v, row + x * 4, 4);
  return v;
}
inline void Put(const DDrawSurfaceMemory& m, int x, int y, uint32_t v) {
  uint8_t* row = m.pixels + static_cast<size_t>(y) * m.pitch;
  if (m.bpp == 16) {
    uint16_t w = static_cast<uint16_t>(v);
    std::memcpy(row + x * 2, &w, 2);
  } else if (m.bpp == 24) {
    row[x * 3] = static_cast<uint8_t>(v);
    row[x * 3 + 1] = static_cast<uint8_t>(v >> 8);
    row[x * 3 + 2] = static_cast<uint8_t>(v >> 16);
  } else {
    std::memcpy(row + x * 4, &v, 4);
  }
}

// A channel of a surface pixel widened to 8 bits (the top bits repeated below).
inline uint32_t Widen(uint32_t p, uint32_t mask) {
  if (!mask) return 0;
  int n = Bits(mask);
  uint32_t v = (p & mask) >> LowBit(mask);
  if (n >= 8) return (v >> (n - 8)) & 0xFF;
  uint32_t out = 0;
  for (int k = 8 - n; k > -n; k -= n)
    out |= k >= 0 ? v << k : v >> -k;
  return out & 0xFF;
}

inline uint32_t ToArgb(const DDrawSurfaceMemory& m, uint32_t p) {
  uint32_t a = 0xFF;
  if (m.bpp == 32)
    a = p >> 24;
  else if (m.rMask == 0x0F00)
    a = ((p >> 12) & 0xF) * 17;
  return a << 24 | Widen(p, m.rMask) << 16 | Widen(p, m.gMask) << 8 | Widen(p, m.bMask);
}

inline uint32_t FromArgb(const DDrawSurfaceMemory& m, uint32_t c) {
  auto place = [](uint32_t v8, uint32_t mask) {
    if (!mask) return 0u;
    int n = Bits(mask);
    uint32_t v = n >= 8 ? v8 << (n - 8) : v8 >> (8 - n);
    return (v << LowBit(mask)) & mask;
  };
  uint32_t v =
      place((c >> 16) & 0xFF, m.rMask) | place((c >> 8) & 0xFF, m.gMask) | place(c & 0xFF, m.bMask);
  if (m.bpp == 32) v |= c & 0xFF000000u;
  return v;
}

} // namespace Lumo::D3DPixels
