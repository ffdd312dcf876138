// Fuzzes the TGA reader: any bytes either decode to an image within the size
// caps or fail cleanly.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "graphics/ImageLibReaders.h"

using namespace Lumo::ImageLib;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemorySource source(data, size);
  std::unique_ptr<Image> image(DecodeTGA(source));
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
