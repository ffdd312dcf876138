// Fuzzes the PNG reader: any bytes either decode to an image within the size
// caps or fail cleanly.
//
// The fuzz build compiles libpng from source with coverage counters; where it falls
// back to the system's libpng, which has none, the reader's transforms (palette,
// grey, 16-bit, interlace, transparency) would look alike to the fuzzer. Extra
// counters mark the header variant of each input and how far it got, so that inputs
// reaching a new variant, or decoding one for the first time, are kept.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/ImageLibReaders.h"

using namespace Lumo::ImageLib;

namespace {

// [colour type][bit depth 1, 2, 4, 8, 16][interlaced][transparency chunk][decoded]
__attribute__((used, section("__libfuzzer_extra_counters"))) uint8_t gVariants[7][5][2][2][2];

__attribute__((noinline, no_sanitize("coverage"))) uint32_t BigEndian32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// Left out of the edge coverage, which so counts the reader's code alone.
__attribute__((noinline, no_sanitize("coverage"))) void CountVariant(const uint8_t* data, size_t size, bool decoded) {
  if (size < 33 || BigEndian32(data + 12) != 0x49484452) // "IHDR"
    return;
  const uint8_t depth = data[24], type = data[25], interlace = data[28];
  const int d = depth == 1 ? 0 : depth == 2 ? 1 : depth == 4 ? 2 : depth == 8 ? 3 : depth == 16 ? 4 : -1;
  if (type > 6 || d < 0 || interlace > 1)
    return;
  bool transparency = false;
  for (size_t at = 33; at + 8 <= size;) {
    const uint32_t length = BigEndian32(data + at);
    if (BigEndian32(data + at + 4) == 0x74524E53) // "tRNS"
      transparency = true;
    if (length > size - at - 8)
      break;
    at += size_t(length) + 12;
  }
  gVariants[type][d][interlace][transparency][decoded]++;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySource source(data, size);
  std::unique_ptr<Image> image(DecodePNG(source));
  CountVariant(data, size, image != nullptr);
  if (image) {
    if (image->mWidth <= 0 || image->mHeight <= 0 || image->mWidth > kMaxImageSide ||
        image->mHeight > kMaxImageSide ||
        int64_t(image->mWidth) * image->mHeight > kMaxImagePixels)
      __builtin_trap();
    // Touch every pixel so a short buffer shows.
    volatile uint32_t sum = 0;
    for (int64_t i = 0; i < int64_t(image->mWidth) * image->mHeight; i++)
      sum = sum + image->mBits[i];
  }
  return 0;
}
