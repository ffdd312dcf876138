#pragma once
// Row kernels of the MemoryImage fills and blits, with AVX2 versions picked at run
// time. Every kernel gives exactly the pixels of its plain form; tests run both.

#include <cstdint>

namespace Lumo::Kernels {

// False forces the plain kernels (tests compare both).
void SetSimdEnabled(bool enabled);
bool IsSimdEnabled();

// Each works on width x height pixels; pitches are in pixels.
// Every pixel := its source pixel.
void CopyRows(uint32_t* dest, int destPitch, const uint32_t* src, int srcPitch, int width,
              int height);
// A row of native 16-bit pixels from words holding them in their low half.
void NarrowRow16(uint16_t* dest, const uint32_t* src, int count);
// The white blend of native 16-bit words over a 5-6-5 or 5-5-5 row, k its spread
// constant: d := (Fold(((Spread(d, k) x ((256 - a) >> 3)) >> 5) & k) + low half) & 0xFFFF
// with a the word's top byte.
void BlendRow16White(uint16_t* dest, const uint32_t* src, int count, uint32_t k);
// The white blend of native words over a 32-bit row, a the word's top byte:
// d := (((d & 0xFF00FF) x (256 - a)) >> 8 & 0xFF00FF) + (((d & 0xFF00) x (256 - a)) >> 8 & 0xFF00) + word.
void BlendRow32White(uint32_t* dest, const uint32_t* src, int count);
// Every pixel := value.
void FillSolid(uint32_t* dest, int destPitch, int width, int height, uint32_t value);
// The over rule with every channel alike, colour (r, g, b), source alpha 1..255.
void FillOver(uint32_t* dest, int destPitch, int width, int height, int red, int green, int blue,
              int alpha);
// The white normal blit onto any destination: over rule, blue rounded apart,
// transparent source pixels skipped.
void BlitOverWhite(uint32_t* dest, int destPitch, const uint32_t* src, int srcPitch, int width,
                   int height);
// The white additive blit; with srcAlpha the source colour is scaled by its alpha.
void BlitAddWhite(uint32_t* dest, int destPitch, const uint32_t* src, int srcPitch, int width,
                  int height, bool srcAlpha);

} // namespace Lumo::Kernels
