// Our own GIF decoder: the first image of the file, LZW-decoded into 0xAARRGGBB
// pixels through its colour map, with the graphic control block's transparent
// index giving transparent black.

#include <cstring>
#include <memory>

#include "graphics/ImageLibReaders.h"

namespace Lumo::ImageLib {

namespace {

bool ReadColorMap(ImageSource& source, int count, uint32_t* map) {
  uint8_t rgb[256 * 3];
  size_t bytes = static_cast<size_t>(count) * 3;
  if (source.Read(rgb, bytes) != bytes)
    return false;
  for (int i = 0; i < count; i++)
    map[i] = 0xFF000000u | (uint32_t(rgb[i * 3]) << 16) | (uint32_t(rgb[i * 3 + 1]) << 8) |
             rgb[i * 3 + 2];
  return true;
}

// Reads the data sub-blocks of an extension. With a buffer every block is read
// into it (so it ends with the last non-empty one). False at the end of the file.
bool ReadSubBlocks(ImageSource& source, uint8_t* buffer) {
  uint8_t scratch[256];
  for (;;) {
    int length = source.ReadByte();
    if (length < 0)
      return false;
    if (length == 0)
      return true;
    if (source.Read(buffer ? buffer : scratch, static_cast<size_t>(length)) !=
        static_cast<size_t>(length))
      return false;
  }
}

// Codes least-significant bit first across the image's data sub-blocks.
class CodeReader {
public:
  explicit CodeReader(ImageSource& source) : mSource(source) {}
  // The next code of size bits, or -1 when the data end.
  int Next(int size) {
    while (mBitCount < size) {
      if (mPos == mLength) {
        if (mEnded)
          return -1;
        int length = mSource.ReadByte();
        if (length <= 0 ||
            mSource.Read(mBlock, static_cast<size_t>(length)) != static_cast<size_t>(length)) {
          mEnded = true;
          return -1;
        }
        mLength = length;
        mPos = 0;
      }
      mBits |= uint32_t(mBlock[mPos++]) << mBitCount;
      mBitCount += 8;
    }
    int code = static_cast<int>(mBits & ((1u << size) - 1));
    mBits >>= size;
    mBitCount -= size;
    return code;
  }

private:
  ImageSource& mSource;
  uint8_t mBlock[256];
  int mLength = 0;
  int mPos = 0;
  uint32_t mBits = 0;
  int mBitCount = 0;
  bool mEnded = false;
};

// Places pixels row by row, in the four interlace passes when asked.
class PixelWriter {
public:
  PixelWriter(Image* image, const uint32_t* map, int transparent, bool interlaced)
      : mImage(image), mMap(map), mTransparent(transparent), mInterlaced(interlaced) {}
  bool Done() const { return mDone; }
  void Put(int index) {
    if (mDone)
      return;
    uint32_t color = index == mTransparent ? 0 : mMap[index & 0xFF];
    mImage->mBits[size_t(mY) * size_t(mImage->mWidth) + size_t(mX)] = color;
    if (++mX < mImage->mWidth)
      return;
    mX = 0;
    if (++mRows >= mImage->mHeight) {
      mDone = true;
      return;
    }
    if (!mInterlaced) {
      mY++;
      return;
    }
    static const int kStart[4] = {0, 4, 2, 1};
    static const int kStep[4] = {8, 8, 4, 2};
    mY += kStep[mPass];
    while (mY >= mImage->mHeight) {
      if (++mPass >= 4) {
        mDone = true;
        return;
      }
      mY = kStart[mPass];
    }
  }

private:
  Image* mImage;
  const uint32_t* mMap;
  int mTransparent;
  bool mInterlaced;
  int mX = 0, mY = 0, mRows = 0, mPass = 0;
  bool mDone = false;
};

struct LzwTables {
  uint16_t prefix[4096];
  uint8_t suffix[4096];
  uint8_t stack[4097];
};

void DecodeLzw(ImageSource& source, int minCodeSize, PixelWriter& out) {
  auto tables = std::make_unique<LzwTables>();
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  for (int i = 0; i < clear; i++) {
    tables->prefix[i] = 0;
    tables->suffix[i] = static_cast<uint8_t>(i);
  }
  int codeSize = minCodeSize + 1;
  int mask = (1 << codeSize) - 1;
  int nextFree = clear + 2;
  int prev = -1;
  uint8_t first = 0;
  CodeReader reader(source);

  while (!out.Done()) {
    int code = reader.Next(codeSize);
    if (code < 0 || code > nextFree || code == end)
      return;
    if (code == clear) {
      codeSize = minCodeSize + 1;
      mask = (1 << codeSize) - 1;
      nextFree = clear + 2;
      prev = -1;
      continue;
    }
    if (prev < 0) {
      // Only a literal can follow a reset: there is no string to extend yet.
      if (code >= clear)
        return;
      first = tables->suffix[code];
      out.Put(first);
      prev = code;
      continue;
    }
    int sp = 0;
    int cur = code;
    if (code == nextFree) {
      tables->stack[sp++] = first;
      cur = prev;
    }
    while (cur >= clear) {
      tables->stack[sp++] = tables->suffix[cur];
      cur = tables->prefix[cur];
    }
    first = tables->suffix[cur];
    tables->stack[sp++] = first;
    while (sp > 0)
      out.Put(tables->stack[--sp]);

    // A full table takes no more entries; 12-bit codes go on until a clear code.
    if (nextFree < 4096) {
      tables->prefix[nextFree] = static_cast<uint16_t>(prev);
      tables->suffix[nextFree] = first;
      nextFree++;
      if ((nextFree & mask) == 0 && nextFree < 4096) {
        codeSize++;
        mask = (1 << codeSize) - 1;
      }
    }
    prev = code;
  }
}

} // namespace

Image* DecodeGIF(ImageSource& source) {
  uint8_t signature[6];
  if (source.Read(signature, 6) != 6 ||
      (std::memcmp(signature, "GIF87", 5) != 0 && std::memcmp(signature, "GIF89", 5) != 0))
    return nullptr;
  uint8_t screen[7];
  if (source.Read(screen, 7) != 7)
    return nullptr;
  uint32_t globalMap[256] = {};
  int globalCount = 0;
  if (screen[4] & 0x80) {
    globalCount = 1 << ((screen[4] & 7) + 1);
    if (!ReadColorMap(source, globalCount, globalMap))
      return nullptr;
  }

  int transparent = -1;
  for (;;) {
    int type = source.ReadByte();
    if (type < 0 || type == ';')
      return nullptr;
    if (type == '!') {
      int label = source.ReadByte();
      if (label < 0)
        return nullptr;
      if (label == 0xF9) {
        uint8_t control[256] = {};
        if (!ReadSubBlocks(source, control))
          return nullptr;
        if (control[0] & 1)
          transparent = control[3];
      } else if (!ReadSubBlocks(source, nullptr)) {
        return nullptr;
      }
      continue;
    }
    if (type == ',')
      break;
  }

  uint8_t desc[9];
  if (source.Read(desc, 9) != 9)
    return nullptr;
  int width = desc[4] | (desc[5] << 8);
  int height = desc[6] | (desc[7] << 8);
  int packed = desc[8];
  if (width == 0 || height == 0)
    return nullptr;
  uint32_t localMap[256] = {};
  const uint32_t* map = globalMap;
  if (packed & 0x80) {
    if (!ReadColorMap(source, 1 << ((packed & 7) + 1), localMap))
      return nullptr;
    map = localMap;
  }
  std::unique_ptr<Image> image(NewImage(width, height));
  if (!image)
    return nullptr;

  int minCodeSize = source.ReadByte();
  // Codes are at most 12 bits: a larger minimum would index past the tables.
  if (minCodeSize > 11)
    return nullptr;
  if (minCodeSize >= 0) {
    PixelWriter writer(image.get(), map, transparent, (packed & 0x40) != 0);
    DecodeLzw(source, minCodeSize, writer);
  }
  return image.release();
}

} // namespace Lumo::ImageLib
