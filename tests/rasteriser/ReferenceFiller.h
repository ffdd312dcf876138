#pragma once
// A slow filler written straight from the arithmetic: the variant is read at
// run time from the table index, channels are unpacked and computed one by
// one, the set-up uses 128-bit products. The fast table must match it bit for
// bit.

#include <cstdint>
#include <functional>

#include "rasteriser/TriangleFiller.h"

namespace LumoTest {

// Called for every covered pixel with its attributes {a, r, g, b, u, v}.
using PixelVisitor = std::function<void(int x, int y, const int32_t* attributes)>;

// Draws the triangle as table entry index (0..127) is meant to; with a
// visitor, reports the covered pixels instead of drawing them.
void ReferenceFill(int index, const Lumo::FixedVertex* vertices, void* bits, int32_t pitch,
                   const Lumo::TextureInfo* texture, const Lumo::FillColor* tint,
                   const PixelVisitor* visit = nullptr);

// The premultiplied bilinear sample (alpha << 24 | red << 16 | green << 8 | blue).
uint32_t ReferenceSampleBilinear(int32_t u, int32_t v, const Lumo::TextureInfo& texture);

} // namespace LumoTest
