// Fuzzes the triangle strip driver: any vertices (NaN, infinities, huge and
// tiny values), any clip inside the destination, every format and variant.
// Nothing outside the clip rectangle may change, nor the texture.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/Color.h"
#include "core/Rect.h"
#include "rasteriser/TriangleFiller.h"
#include "rasteriser/TriangleStrip.h"

namespace {

// Turns the input bytes, in a fixed sequence of reads, into a destination, clip, colour, texture
// and vertex list, draws one strip, and compares the memory with a copy taken before. Adding or
// moving a read shifts the meaning of all later bytes, so saved inputs would then describe other
// cases.
class Input {
public:
  Input(const uint8_t* data, size_t size) : mData(data), mSize(size) {}
  // Past the end it yields zeros, so a short input still makes a complete case.
  uint8_t Byte() { return mPos < mSize ? mData[mPos++] : 0; }
  uint32_t Word() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<uint32_t>(Byte()) << (8 * i);
    return v;
  }
  // Mostly ordinary coordinates, sometimes any bit pattern.
  float Coordinate(int range) {
    const uint8_t kind = Byte();
    // At range 96, a signed byte of 48 and a fraction byte of 128 give 48 + 0.5 = 48.5.
    if (kind < 0xC0)
      return static_cast<float>(static_cast<int8_t>(Byte())) * range / 96.0f +
             static_cast<float>(Byte()) / 256.0f;
    const uint32_t bits = Word();
    float f;
    // Copies the bits unchanged, so NaN and infinities can come out.
    std::memcpy(&f, &bits, 4);
    return f;
  }

private:
  const uint8_t* mData;
  size_t mSize;
  size_t mPos = 0;
};

// Bytes kept before and after the picture, so that a near miss lands in memory the comparison
// covers.
constexpr int kGuard = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool init = (Lumo::InitTriangleFillers(), true);
  (void)init;
  Input in(data, size);

  static const int kFormats[] = {0x8888, 0x888, 0x565, 0x555, 0, 1};
  const int format = kFormats[in.Byte() % 6];
  const int pixelSize = (format == 0x565 || format == 0x555) ? 2 : 4;
  const int width = 1 + in.Byte() % 48, height = 1 + in.Byte() % 48;
  // Up to 7 spare bytes, so the pitch need not be a multiple of the pixel size.
  const int pitch = width * pixelSize + in.Byte() % 8;
  const int clipX = in.Byte() % width, clipY = in.Byte() % height;
  // With width 10 and clipX 4 the result is 0 to 6: the clip may be empty but ends at column 10 at
  // the latest.
  const int clipW = in.Byte() % (width - clipX + 1), clipH = in.Byte() % (height - clipY + 1);
  const Lumo::Rect clip(clipX, clipY, clipW, clipH);
  const uint32_t packed = in.Word();
  const Lumo::Color color(int(packed >> 16 & 255), int(packed >> 8 & 255), int(packed & 255),
                          int(packed >> 24));
  const uint8_t flags = in.Byte();
  const bool bilinear = flags & 1, vertexColors = flags & 2, textured = flags & 4;

  const int texW = 1 + in.Byte() % 8, texH = 1 + in.Byte() % 8;
  std::vector<uint32_t> texels(static_cast<size_t>(texW) * texH);
  for (uint32_t& t : texels)
    t = in.Byte() * 0x01010101u ^ in.Byte() * 0x00FF00FFu;
  const std::vector<uint32_t> texelsBefore = texels;
  Lumo::StripTexture texture{texels.data(), texW, texH, (flags & 8) != 0, (flags & 16) != 0};

  // 0 to 8, so strips too short for a triangle occur too.
  const int count = in.Byte() % 9;
  std::vector<Lumo::TriVertex> vertices(static_cast<size_t>(count));
  for (Lumo::TriVertex& v : vertices) {
    v.x = in.Coordinate(width * 2);
    v.y = in.Coordinate(height * 2);
    v.u = in.Coordinate(2);
    v.v = in.Coordinate(2);
    v.color = in.Word();
  }

  std::vector<uint8_t> bytes(static_cast<size_t>(pitch) * height + 2 * kGuard);
  // Neighbouring bytes differ (7, 138, 13), so a stray run of one value shows up.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(i * 131 + 7);
  const std::vector<uint8_t> before = bytes;

  Lumo::DrawTriangleStrip(clip, color, vertices.data(), count, textured ? &texture : nullptr,
                          bytes.data() + kGuard, pitch, format, bilinear, vertexColors);

  // Every changed byte lies in a pixel of the clip rectangle; rows are the
  // pitch rounded down to whole pixels apart.
  const long rowStep = pitch & ~(pixelSize - 1);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == before[i])
      continue;
    const long offset = static_cast<long>(i) - kGuard;
    if (offset < 0)
      abort();
    // With 4-byte pixels and pitch 17 the step is 16, so offset 37 is row 2, column 1. The rear
    // guard gives a row past the picture and fails the test below.
    const long row = offset / rowStep, column = (offset % rowStep) / pixelSize;
    if (row < clip.mY || row >= clip.mY + clip.mHeight || column < clip.mX ||
        column >= clip.mX + clip.mWidth)
      abort();
  }
  if (texels != texelsBefore)
    abort();
  return 0;
}
