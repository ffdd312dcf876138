#pragma once
// Row kernels of the MemoryImage fills and blits, with AVX2 versions picked at run
// time. Every kernel gives exactly the pixels of its plain form; tests run both.

#include <cstdint>

namespace Lumo::Kernels {

// False forces the plain kernels (tests compare both).
void SetSimdEnabled(bool enabled);
bool IsSimdEnabled();

// Every pixel := value.
void FillSolidRow(uint32_t* row, int count, uint32_t value);
// The over rule with every channel alike, colour (r, g, b), source alpha 1..255.
void FillOverRow(uint32_t* row, int count, int red, int green, int blue, int alpha);
// The white normal blit onto any destination: over rule, blue rounded apart,
// transparent source pixels skipped.
void BlitOverWhiteRow(uint32_t* dest, const uint32_t* src, int count);
// The white additive blit; with srcAlpha the source colour is scaled by its alpha.
void BlitAddWhiteRow(uint32_t* dest, const uint32_t* src, int count, bool srcAlpha);

} // namespace Lumo::Kernels
