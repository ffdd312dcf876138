/*
 * Reads image files into 32-bit pixels. A path is matched to a format by its extension, or by
 * trying each known one, and that format's decoder pulls its bytes from a PakSource. ReadImageFile
 * then looks for a second image that supplies the alpha and merges the two. MemorySource offers
 * the same reading and seeking over bytes already in memory.
 */
#include "graphics/ImageLib.h"

#include <cctype>
#include <cstring>
#include <limits>

#include "core/PakInterface.h"
#include "graphics/ImageLibReaders.h"

namespace Lumo::ImageLib {

thread_local uint32_t AlphaColor = 0xFFFFFF;

Image::~Image() { delete[] mBits; }

Image* NewImage(int64_t width, int64_t height) {
  // The side limits are tested before the product, so it cannot overflow; 4096 by 4096 is exactly
  // the pixel limit and passes.
  if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide ||
      width * height > kMaxImagePixels)
    return nullptr;
  auto* image = new Image;
  image->mWidth = static_cast<int>(width);
  image->mHeight = static_cast<int>(height);
  // The trailing parentheses zero the pixels, so parts a decoder never reaches stay transparent
  // black.
  image->mBits = new uint32_t[static_cast<size_t>(width * height)]();
  return image;
}

// ---------------------------------------------------------------- sources

PakSource::PakSource(const std::string& path) : mFile(PakOpen(path.c_str())) {}

PakSource::~PakSource() {
  if (mFile)
    PakClose(mFile);
}

size_t PakSource::Read(void* buffer, size_t size) {
  if (!mFile || size == 0)
    return 0;
  size_t total = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  // A short read does not count as the end: reading goes on until the buffer is full or a call
  // gives nothing. Chunks stop at 2^30 bytes to fit an int.
  while (total < size) {
    int chunk = static_cast<int>(std::min<size_t>(size - total, 1 << 30));
    int got = PakRead(out + total, 1, chunk, mFile);
    if (got <= 0)
      break;
    total += static_cast<size_t>(got);
  }
  return total;
}

bool PakSource::Seek(int64_t position) {
  // A long has 32 bits on Windows, so a larger position is refused rather than cut short by the
  // cast.
  if (!mFile || position < 0 || position > std::numeric_limits<long>::max())
    return false;
  return PakSeek(mFile, static_cast<long>(position), SEEK_SET) == 0;
}

int64_t PakSource::Tell() { return mFile ? PakTell(mFile) : -1; }

int64_t PakSource::Size() {
  if (!mFile)
    return -1;
  long here = PakTell(mFile);
  if (here < 0 || PakSeek(mFile, 0, SEEK_END) != 0)
    return -1;
  long end = PakTell(mFile);
  PakSeek(mFile, here, SEEK_SET);
  return end;
}

size_t MemorySource::Read(void* buffer, size_t size) {
  // Read and Seek both keep mPos at or below mSize, so the subtraction cannot wrap.
  size_t n = std::min(size, mSize - mPos);
  if (n)
    std::memcpy(buffer, mData + mPos, n);
  mPos += n;
  return n;
}

bool MemorySource::Seek(int64_t position) {
  if (position < 0 || static_cast<uint64_t>(position) > mSize)
    return false;
  mPos = static_cast<size_t>(position);
  return true;
}

// ---------------------------------------------------------------- readers by path

namespace {

template <Image* (*Decode)(ImageSource&)> Image* ReadWith(const std::string& path) {
  PakSource source(path);
  if (!source.IsOpen())
    return nullptr;
  return Decode(source);
}

struct Reader {
  const char* extension;
  Image* (*read)(const std::string&);
};

const Reader kReaders[] = {
    {".tga", &ReadTGA}, {".jpg", &ReadJPEG},      {".png", &ReadPNG},
    {".gif", &ReadGIF}, {".j2k", &ReadJPEG2000}, {".jp2", &ReadJPEG2000},
};

std::string Lower(std::string s) {
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Image* ReadMainImage(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  size_t dot = path.rfind('.');
  std::string ext, base = path;
  // A dot before the last slash belongs to a folder: "art.v2/tree" has no extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    ext = path.substr(dot);
    base = path.substr(0, dot);
  }
  if (ext.empty()) {
    // A file that exists but fails to decode does not end the search; the next extension is tried.
    for (const Reader& reader : kReaders)
      if (Image* image = reader.read(base + reader.extension))
        return image;
    return nullptr;
  }
  std::string lowerExt = Lower(ext);
  for (const Reader& reader : kReaders)
    if (lowerExt == reader.extension)
      return reader.read(base + lowerExt);
  return nullptr;
}

} // namespace

Image* ReadTGA(const std::string& path) { return ReadWith<&DecodeTGA>(path); }
Image* ReadJPEG(const std::string& path) { return ReadWith<&DecodeJPEG>(path); }
Image* ReadPNG(const std::string& path) { return ReadWith<&DecodePNG>(path); }
Image* ReadGIF(const std::string& path) { return ReadWith<&DecodeGIF>(path); }
Image* ReadJPEG2000(const std::string& path) { return ReadWith<&DecodeJPEG2000>(path); }

Image* ReadImageFile(const std::string& path, bool lookForAlphaImage) {
  Image* image = ReadMainImage(path);
  if (!lookForAlphaImage)
    return image;

  size_t slash = path.find_last_of("\\/");
  std::string alphaPath = slash == std::string::npos
                              ? "_" + path
                              : path.substr(0, slash + 1) + "_" + path.substr(slash + 1);
  // Passing false stops the search for an alpha file of the alpha file. For "art/tree" the tries
  // are "art/_tree", then "art/tree_".
  Image* alpha = ReadImageFile(alphaPath, false);
  if (!alpha)
    alpha = ReadImageFile(path + "_", false);
  if (!alpha)
    return image;

  if (image) {
    // When the sizes differ, the alpha image is dropped and the main one returned unchanged.
    if (image->mWidth == alpha->mWidth && image->mHeight == alpha->mHeight) {
      size_t count = static_cast<size_t>(image->mWidth) * static_cast<size_t>(image->mHeight);
      for (size_t i = 0; i < count; i++)
        image->mBits[i] = (image->mBits[i] & 0x00FFFFFF) | ((alpha->mBits[i] & 0xFF) << 24);
    }
    delete alpha;
    return image;
  }
  size_t count = static_cast<size_t>(alpha->mWidth) * static_cast<size_t>(alpha->mHeight);
  // With no main image, the low byte becomes the alpha over one colour: 0xFF404040 with AlphaColor
  // 0xFFFFFF gives 0x40FFFFFF.
  uint32_t color = AlphaColor & 0x00FFFFFF;
  for (size_t i = 0; i < count; i++)
    alpha->mBits[i] = (alpha->mBits[i] << 24) | color;
  return alpha;
}

} // namespace Lumo::ImageLib
