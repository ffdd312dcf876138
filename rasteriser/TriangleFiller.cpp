/*
 * Turns the switches and pixel format of a draw into a table index and calls the filler stored
 * there. InitTriangleFillers must run first, as it copies the kernel's compile-time table into the
 * global one. DispatchTriangleFiller then draws through that global table.
 */
#include "rasteriser/TriangleFiller.h"

#include "rasteriser/TriangleFillerKernel.h"


namespace Lumo {

TriangleFiller TriangleFillerTable[128] = {};

namespace Raster {

bool CpuHasAvx2() {
#if defined(LUMO_RASTER_SIMD)
  // The initialiser of gRunsSimd calls this during static initialisation, so the CPU data is set
  // up before it is read.
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

} // namespace Raster

void InitTriangleFillers() {
  // Plain stores without a lock: finish this before another thread dispatches.
  for (int i = 0; i < 128; ++i)
    TriangleFillerTable[i] = Raster::kFillerTable[i];
}

int TriangleFillerIndex(bool textured, bool blend, bool vertexColors, bool tint, bool bilinear,
                        int32_t format) {
  // Textured, blended and bilinear gives 16 + 8 + 1 = 25; in 565 the block adds 64, making 89.
  int index = (textured ? kFillTex : 0) | (blend ? kFillBlend : 0) |
              (vertexColors ? kFillVertexColor : 0) | (tint ? kFillTint : 0) |
              (bilinear ? kFillBilinear : 0);
  if (format == kPixelFormat888)
    index += 0x20;
  else if (format == kPixelFormat565)
    index += 0x40;
  else if (format == kPixelFormat555)
    index += 0x60;
  return index;
}

void DispatchTriangleFillerWith(const TriangleFiller* table, bool textured, bool blend,
                                bool vertexColors, bool tint, bool bilinear,
                                const FixedVertex* vertices, void* bits, int32_t pitch,
                                const TextureInfo* texture, const FillColor* tintColor,
                                int32_t format) {
  const TriangleFiller filler =
      table[TriangleFillerIndex(textured, blend, vertexColors, tint, bilinear, format)];
  // Null only before InitTriangleFillers; afterwards combinations that draw nothing hold an empty
  // filler instead.
  if (filler)
    filler(vertices, bits, pitch, texture, tintColor);
}

void DispatchTriangleFiller(bool textured, bool blend, bool vertexColors, bool tint,
                            bool bilinear, const FixedVertex* vertices, void* bits,
                            int32_t pitch, const TextureInfo* texture,
                            const FillColor* tintColor, int32_t format) {
  DispatchTriangleFillerWith(TriangleFillerTable, textured, blend, vertexColors, tint, bilinear,
                             vertices, bits, pitch, texture, tintColor, format);
}

} // namespace Lumo
