#pragma once
// The image file decoders behind the ImageLib readers, over a byte source: a
// file through the archive layer, or memory (tests and fuzzing).

#include <cstddef>
#include <cstdint>
#include <string>

#include "graphics/ImageLib.h"

namespace Lumo {
struct PakFile;
}

namespace Lumo::ImageLib {

class ImageSource {
public:
  virtual ~ImageSource() = default;
  // Up to size bytes; the count read (0 at the end or on failure).
  virtual size_t Read(void* buffer, size_t size) = 0;
  // To an absolute position; false when that fails.
  virtual bool Seek(int64_t position) = 0;
  virtual int64_t Tell() = 0;
  // Total length, or -1 when it cannot be told.
  virtual int64_t Size() = 0;
  // One byte, or -1 at the end.
  int ReadByte() {
    uint8_t b;
    return Read(&b, 1) == 1 ? b : -1;
  }
};

// Reads a file opened with PakOpen; closes it when destroyed.
class PakSource : public ImageSource {
public:
  explicit PakSource(const std::string& path);
  ~PakSource() override;
  PakSource(const PakSource&) = delete;
  PakSource& operator=(const PakSource&) = delete;
  bool IsOpen() const { return mFile != nullptr; }
  size_t Read(void* buffer, size_t size) override;
  bool Seek(int64_t position) override;
  int64_t Tell() override;
  int64_t Size() override;

private:
  PakFile* mFile = nullptr;
};

class MemorySource : public ImageSource {
public:
  MemorySource(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  size_t Read(void* buffer, size_t size) override;
  bool Seek(int64_t position) override;
  int64_t Tell() override { return static_cast<int64_t>(mPos); }
  int64_t Size() override { return static_cast<int64_t>(mSize); }

private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
};

// A zeroed image of that size, or null when the size is 0 or above the caps.
Image* NewImage(int64_t width, int64_t height);

Image* DecodeTGA(ImageSource& source);
Image* DecodePNG(ImageSource& source);
Image* DecodeJPEG(ImageSource& source);
Image* DecodeGIF(ImageSource& source);
// Needs the codec library (OpenJPEG2000Codec); null without it.
Image* DecodeJPEG2000(ImageSource& source);

} // namespace Lumo::ImageLib
