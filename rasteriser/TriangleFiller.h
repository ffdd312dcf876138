#pragma once
// The triangle fillers as their callers see them: the records a filler takes,
// the 128-entry filler table and the dispatcher that picks an entry.

#include <cstdint>

namespace Lumo {

// One corner of a triangle, every field 16.16 fixed point: position in
// destination pixels, vertex colour (channel 0..255 in the integer part) and
// texture position in texels.
struct FixedVertex {
  int32_t x;
  int32_t y;
  int32_t a;
  int32_t r;
  int32_t g;
  int32_t b;
  int32_t u;
  int32_t v;
};

// The texture as the fillers read it; they use the texels, the width and the
// texel count (width * height) only.
struct TextureInfo {
  const uint32_t* texels; // 0xAARRGGBB, rows of exactly width texels
  int32_t shift;          // 16 - floor(log2 width)
  int32_t maxU;           // (width - 1) << 16
  int32_t maxV;           // (height - 1) << 16
  int32_t width;
  int32_t count; // width * height, compared unsigned
  int32_t height;
};

// The tint, each component 0..255.
struct FillColor {
  int32_t a;
  int32_t r;
  int32_t g;
  int32_t b;
};

// Draws one triangle of three consecutive records into the destination whose
// pixel (0, 0) is at bits. The records are input only.
using TriangleFiller = void (*)(const FixedVertex* vertices, void* bits, int32_t pitch,
                                const TextureInfo* texture, const FillColor* tint);

// Destination format codes.
enum : int32_t {
  kPixelFormat8888 = 0x8888, // 32-bit ARGB whose alpha takes part
  kPixelFormat888 = 0x888,   // 32-bit, alpha byte written 0xFF
  kPixelFormat565 = 0x565,
  kPixelFormat555 = 0x555,
};

// Index bits of the table.
enum : int {
  kFillBilinear = 1,
  kFillTint = 2,
  kFillVertexColor = 4,
  kFillBlend = 8,
  kFillTex = 16,
};

// All null until InitTriangleFillers has run, read only afterwards.
extern TriangleFiller TriangleFillerTable[128];

// Stores all 128 entries; a second call changes nothing.
void InitTriangleFillers();

// The table index of a draw: the five flag bits plus the block of the format
// (0x20 for 0x888, 0x40 for 0x565, 0x60 for 0x555, 0 for every other code).
int TriangleFillerIndex(bool textured, bool blend, bool vertexColors, bool tint, bool bilinear,
                        int32_t format);

// Calls the table entry of the draw with the five filler arguments as given;
// an empty entry draws nothing.
void DispatchTriangleFiller(bool textured, bool blend, bool vertexColors, bool tint,
                            bool bilinear, const FixedVertex* vertices, void* bits,
                            int32_t pitch, const TextureInfo* texture,
                            const FillColor* tintColor, int32_t format);

// The same with another table, for tests.
void DispatchTriangleFillerWith(const TriangleFiller* table, bool textured, bool blend,
                                bool vertexColors, bool tint, bool bilinear,
                                const FixedVertex* vertices, void* bits, int32_t pitch,
                                const TextureInfo* texture, const FillColor* tintColor,
                                int32_t format);

// The 16.16 floor: the largest multiple of 0x10000 not above x.
constexpr int32_t FixedFloor(int32_t x) {
  return static_cast<int32_t>(static_cast<uint32_t>(x) & 0xFFFF0000u);
}

} // namespace Lumo
