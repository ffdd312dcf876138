#pragma once
// Image files: readers that turn TGA, JPEG, PNG, GIF and JPEG 2000 files into
// 32-bit pixels 0xAARRGGBB (top row first), and writers of PNG and JPEG files.
// Readers take their bytes through the archive layer (PakOpen and friends), so
// files in "main.pak" and on disk read alike; writers write straight to disk.
//
// Sizes come from the files: every reader checks them against the data and
// refuses images above kMaxImageSide per side or kMaxImagePixels in all, so a
// damaged file fails its load and never the program.

#include <cstdint>
#include <string>

namespace Lumo::ImageLib {

constexpr int kMaxImageSide = 16384;
constexpr int64_t kMaxImagePixels = int64_t(1) << 24;

class Image {
public:
  int mWidth = 0;
  int mHeight = 0;
  uint32_t* mBits = nullptr; // mWidth x mHeight words, owned (new[])

  Image() = default;
  virtual ~Image();
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

  int GetWidth() const { return mWidth; }
  int GetHeight() const { return mHeight; }
  uint32_t* GetBits() const { return mBits; }
};

// The colour (0xRRGGBB) of the pixels of an image that exists only as an alpha
// file. The resource manager sets it around one load and puts 0xFFFFFF back.
// Each thread has its own, so a load on one thread never sees another's.
extern thread_local uint32_t AlphaColor;

// Reads base + extension, trying ".tga", ".jpg", ".png", ".gif", ".j2k" and
// ".jp2" in turn when the path has no extension; with lookForAlphaImage the
// alpha file "_name" (then "name_") supplies the alpha from its blue bytes.
// Null when nothing could be read. The caller deletes the result.
Image* ReadImageFile(const std::string& path, bool lookForAlphaImage = true);

Image* ReadTGA(const std::string& path);
Image* ReadJPEG(const std::string& path);
Image* ReadPNG(const std::string& path);
Image* ReadGIF(const std::string& path);
Image* ReadJPEG2000(const std::string& path);

// 8-bit RGBA PNG; false when the file cannot be written.
bool SavePNG(const std::string& path, const Image* image);
// RGB JPEG at quality 80; false when the file cannot be written.
bool SaveJPEG(const std::string& path, const Image* image);

// Load and free the JPEG 2000 codec library ("j2k-codec.dll"); nothing when it
// is missing or already in the wanted state.
void OpenJPEG2000Codec();
void CloseJPEG2000Codec();

} // namespace Lumo::ImageLib
