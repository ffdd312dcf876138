// Uncompressed 32-bit TGA, top row first with 8 alpha bits.

#include <memory>

#include "graphics/ImageLibReaders.h"

namespace Lumo::ImageLib {

Image* DecodeTGA(ImageSource& source) {
  uint8_t header[18];
  if (source.Read(header, sizeof header) != sizeof header)
    return nullptr;
  int idLength = header[0];
  int colorMapType = header[1];
  int imageType = header[2];
  int colorMapLength = header[5] | (header[6] << 8);
  int colorMapEntryBits = header[7];
  int width = header[12] | (header[13] << 8);
  int height = header[14] | (header[15] << 8);
  int depth = header[16];
  int descriptor = header[17];
  // Only uncompressed true-colour (type 2) files with 32 bits and descriptor 0x28
  // (top-left origin, 8 alpha bits); an ID field or a colour map is skipped.
  if (depth != 32 || descriptor != 0x28 || imageType != 2)
    return nullptr;
  int64_t skip = idLength;
  if (colorMapType != 0)
    skip += int64_t(colorMapLength) * ((colorMapEntryBits + 7) / 8);
  int64_t start = 18 + skip;
  int64_t bytes = int64_t(width) * height * 4;
  int64_t size = source.Size();
  if (size >= 0 && size - start < bytes)
    return nullptr;
  if (!source.Seek(start))
    return nullptr;
  std::unique_ptr<Image> image(NewImage(width, height));
  if (!image)
    return nullptr;
  if (source.Read(image->mBits, static_cast<size_t>(bytes)) != static_cast<size_t>(bytes))
    return nullptr;
  return image.release();
}

} // namespace Lumo::ImageLib
