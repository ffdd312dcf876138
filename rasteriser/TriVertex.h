#pragma once
// The vertex of triangle drawing: position in destination pixels, texture
// position from 0 to 1 across the texture, and a packed 0xAARRGGBB colour.

#include <cstdint>

namespace Lumo {

struct TriVertex {
  float x = 0.0f;
  float y = 0.0f;
  float u = 0.0f;
  float v = 0.0f;
  uint32_t color = 0;

  constexpr TriVertex() = default;
  constexpr TriVertex(float px, float py, float pu, float pv, uint32_t packed = 0)
      : x(px), y(py), u(pu), v(pv), color(packed) {}
};

static_assert(sizeof(TriVertex) == 20, "five 32-bit fields");

} // namespace Lumo
