#pragma once
// Small helpers shared by the rasteriser tests.

#include <cstdint>
#include <cstring>
#include <vector>

#include "rasteriser/TriangleFiller.h"

namespace LumoTest {

// A 16.16 value from a real number, truncated toward zero.
constexpr int32_t Fix(double v) { return static_cast<int32_t>(v * 65536.0); }

constexpr uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}
constexpr uint32_t Rgb565(uint32_t r, uint32_t g, uint32_t b) { return (r << 11) | (g << 5) | b; }
constexpr uint32_t Rgb555(uint32_t r, uint32_t g, uint32_t b, bool bit15 = false) {
  return (bit15 ? 0x8000u : 0u) | (r << 10) | (g << 5) | b;
}

inline int PixelSize(int entry) { return (entry >> 5) < 2 ? 4 : 2; }

// A destination of width x height pixels inside guard bands of a known byte
// pattern on every side; rows are pitch bytes apart.
class Canvas {
public:
  static constexpr int kGuard = 64;

  Canvas(int width, int height, int pixelSize, int extraPitch = 0)
      : mWidth(width), mHeight(height), mSize(pixelSize), mPitch(width * pixelSize + extraPitch),
        mBytes(static_cast<size_t>(mPitch) * height + 2 * kGuard, 0xA5) {}

  int Width() const { return mWidth; }
  int Height() const { return mHeight; }
  int Pitch() const { return mPitch; }
  uint8_t* Bits() { return mBytes.data() + kGuard; }
  const std::vector<uint8_t>& Bytes() const { return mBytes; }
  std::vector<uint8_t>& Bytes() { return mBytes; }

  uint32_t Get(int x, int y) const {
    uint32_t v = 0;
    std::memcpy(&v, mBytes.data() + kGuard + y * mPitch + x * mSize, mSize);
    return v;
  }
  void Set(int x, int y, uint32_t v) {
    std::memcpy(mBytes.data() + kGuard + y * mPitch + x * mSize, &v, mSize);
  }
  void Fill(uint32_t v) {
    for (int y = 0; y < mHeight; ++y)
      for (int x = 0; x < mWidth; ++x)
        Set(x, y, v);
  }

private:
  int mWidth, mHeight, mSize, mPitch;
  std::vector<uint8_t> mBytes;
};

// A texture of width x height texels and its descriptor.
struct Texture {
  std::vector<uint32_t> texels;
  Lumo::TextureInfo info{};

  Texture(int width, int height, uint32_t fill = 0) : texels(static_cast<size_t>(width) * height, fill) {
    info.texels = texels.data();
    info.width = width;
    info.height = height;
    info.count = width * height;
    info.maxU = (width - 1) << 16;
    info.maxV = (height - 1) << 16;
    info.shift = 16;
  }
};

} // namespace LumoTest
