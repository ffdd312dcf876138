#pragma once
// The channels of a 32-bit A8R8G8B8 pixel, and the division by 255 of the blend rules.

#include <cstdint>

namespace Lumo::Argb {

inline int Red(uint32_t p) { return static_cast<int>((p >> 16) & 0xFF); }
inline int Green(uint32_t p) { return static_cast<int>((p >> 8) & 0xFF); }
inline int Blue(uint32_t p) { return static_cast<int>(p & 0xFF); }
inline int Alpha(uint32_t p) { return static_cast<int>(p >> 24); }

inline uint32_t Pack(int a, int r, int g, int b) {
  return (static_cast<uint32_t>(a) << 24) | (static_cast<uint32_t>(r) << 16) |
         (static_cast<uint32_t>(g) << 8) | static_cast<uint32_t>(b);
}

// x / 255 for 0 <= x <= 65535, truncated.
inline int Div255(int x) { return static_cast<int>((static_cast<uint32_t>(x) * 0x8081u) >> 23); }

} // namespace Lumo::Argb
