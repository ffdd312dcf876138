// DDImage rotated and stretched drawing on the locked surface.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "graphics/DDImage.h"
#include "graphics/DDImageSurface.h"
#include "graphics/DDInterface.h"

namespace Lumo {

using namespace SurfaceDraw;

namespace {

// Draws a memory image onto the locked surface pixel by pixel, either rotated with a filtered 2 x
// 2 sample or stretched with the nearest source pixel. Both drawing methods prepare the source
// first, then lock, take the pixel grid from Locked and walk the destination while a 16.16 source
// position advances by a fixed step. For rotation, AxisRange trims each row beforehand, so the
// inner loop can read its four samples without testing them. Once the lock is held, each way out
// unlocks it again.
uint32_t Comp(const Color& c, int i) {
  return static_cast<uint32_t>(i == 0 ? c.mRed : i == 1 ? c.mGreen : c.mBlue);
}

// Narrows [first, last] to the indices whose 2 x 2 sample lies inside a source axis of
// size n, for a start position p (16.16) and a step d. False when the row is empty.
bool AxisRange(int64_t p, int64_t d, int64_t n, bool vAxis, int64_t& first, int64_t& last) {
  // The divisions round toward zero, which works because a sine or cosine step is at most 65536.
  // With n = 4, d = 65536 and p = -32768, first is 98304 / 65536 = 1 and last is 196609 / 65536 =
  // 3: positions run from 0.5 to 2.5, and the furthest sample read is index 3.
  if (d > 0) {
    if ((p >> 16) >= n - 1)
      return false;
    first = std::max(first, (65536 - p) / d);
    last = std::min(last, ((n << 16) - p - 0x17FFF) / d);
  } else if (d < 0) {
    // A falling position enters at the high end and leaves at the low end, so a start already
    // below 0 can never come back in.
    if ((p >> 16) < 0)
      return false;
    first = std::max(first, ((n << 16) - p - 0x27FFF) / d);
    last = std::min(last, ((vAxis ? 0 : 0x7FFF) - p) / d);
  } else if (p < 0 || p >= (n << 16) - 65536) {
    // Without a step the start decides for the whole row, and d = 0 stays away from the divisions.
    return false;
  }
  return true;
}

} // namespace

// Maps backward: each destination pixel in the box is turned about the centre into a source
// position, so the result has no holes.
void DDImage::RotatedOnSurface(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                               const Color& color, int drawMode, double angle, float centerX,
                               float centerY) {
  FRect box;
  if (!RotatedBlitBounds(x, y, srcRect, clipRect, angle, centerX, centerY, box))
    return;
  auto* src = dynamic_cast<MemoryImage*>(image);
  if (!src)
    return;
  src->CommitBits();
  const uint32_t* palette = src->mColorTable;
  const uint8_t* indices = palette ? src->mColorIndices : nullptr;
  const uint32_t* bits = palette ? nullptr : src->ReadBits();
  if (!bits && !(palette && indices))
    return;
  double c = std::cos(angle), sn = std::sin(angle);
  // One destination pixel to the right moves the source position by (cos, sin).
  int du = static_cast<int>(c * 65536), dv = static_cast<int>(sn * 65536);
  if (!LockSurface())
    return;
  Surface s = Locked(*this);
  if (s.bpp != 16 && s.bpp != 32) {
    UnlockSurface();
    DeleteMemoryCopies();
    return;
  }
  const int W = srcRect.mWidth, H = srcRect.mHeight;
  // Source rectangles that reach outside the source draw nothing.
  if (srcRect.mX < 0 || srcRect.mY < 0 || srcRect.mX + W > src->mWidth || srcRect.mY + H > src->mHeight) {
    UnlockSurface();
    return;
  }
  auto pixel = [&](int u, int v) -> uint32_t {
    size_t i = static_cast<size_t>(srcRect.mY + v) * src->mWidth + srcRect.mX + u;
    return bits ? bits[i] : palette[indices[i]];
  };
  bool white = color.IsWhite();
  uint32_t ca = static_cast<uint32_t>(color.mAlpha);
  uint32_t k = s.bpp == 16 ? s.SpreadK() : 0;
  bool packed16 = white && gDisplayRGBOrdered && k && drawMode == DRAWMODE_NORMAL;
  int x0 = static_cast<int>(box.mX);
  int rowStart = static_cast<int>(box.mY);
  int lastIndex = static_cast<int>(box.mWidth - 1);
  for (int row = 0; row < box.mHeight; ++row) {
    int Y = rowStart + row;
    if (Y < 0 || Y >= s.height)
      continue;
    float fdx = static_cast<float>(x0) - x - centerX;
    float fdy = static_cast<float>(Y) - y - centerY;
    // Computed afresh for each row, so the rounding of the fixed-point steps cannot build up down
    // the image.
    int u = static_cast<int>((fdx * c - fdy * sn + centerX) * 65536);
    int v = static_cast<int>((fdx * sn + fdy * c + centerY) * 65536);
    int64_t first = 0, last = lastIndex;
    if (!AxisRange(u, du, W, false, first, last) || !AxisRange(v, dv, H, true, first, last) || first > last)
      continue;
    u += static_cast<int>(first) * du;
    v += static_cast<int>(first) * dv;
    for (int64_t idx = first; idx <= last; ++idx, u += du, v += dv) {
      int X = x0 + static_cast<int>(idx);
      if (X < 0 || X >= s.width)
        continue;
      int iu = u >> 16, iv = v >> 16;
      uint32_t p00 = pixel(iu, iv), p10 = pixel(iu + 1, iv), p01 = pixel(iu, iv + 1), p11 = pixel(iu + 1, iv + 1);
      // Forcing the fractions odd keeps them and their complements within 1 to 65535. A fraction
      // of 0 would give 65536 * 65536, which wraps to 0 in 32 bits and would lose the pixel.
      uint32_t fu = (static_cast<uint32_t>(u) & 0xFFFE) + 1, fv = (static_cast<uint32_t>(v) & 0xFFFE) + 1;
      uint32_t w11 = ((fu * fv) >> 16) * (p11 >> 24) >> 16;
      uint32_t w01 = ((fv * (65536 - fu)) >> 16) * (p01 >> 24) >> 16;
      uint32_t w10 = ((fu * (65536 - fv)) >> 16) * (p10 >> 24) >> 16;
      uint32_t w00 = (((65536 - fu) * (65536 - fv)) >> 16) * (p00 >> 24) >> 16;
      if (!white && drawMode == DRAWMODE_NORMAL) {
        w11 = (w11 * ca) >> 8;
        w01 = (w01 * ca) >> 8;
        w10 = (w10 * ca) >> 8;
        w00 = (w00 * ca) >> 8;
      }
      // The weights already include alpha and add up to at most 255, so this cannot go below 1.
      // Halfway between four opaque pixels each weight is 63, which leaves 256 - 252 = 4 for the
      // destination.
      uint32_t wd = 256 - w00 - w01 - w10 - w11;
      uint32_t d = s.Get(X, Y), out = 0;
      for (int ch = 0; ch < 3; ++ch) {
        int sh = 16 - 8 * ch;
        uint32_t sum = w00 * ((p00 >> sh) & 0xFF) + w10 * ((p10 >> sh) & 0xFF) + w01 * ((p01 >> sh) & 0xFF) +
                       w11 * ((p11 >> sh) & 0xFF);
        const Channel& cc = s.ch[ch];
        int b = std::clamp(cc.bits, 0, 8);
        if (drawMode == DRAWMODE_NORMAL) {
          uint32_t v8;
          // Red keeps the low bits of sum until the end, the other channels drop them first. For
          // sum = 1023 and a component of 169, red gives 2 and green gives 1.
          if (white)
            v8 = sum >> 8;
          else if (ch == 0)
            v8 = (sum * (Comp(color, 0) + 1)) >> 16;
          else
            v8 = ((sum >> 8) * (Comp(color, ch) + 1)) >> 8;
          uint32_t part = ((v8 >> (8 - b)) << cc.shift) & cc.mask;
          if (!packed16)
            part += (((d & cc.mask) * wd) >> 8) & cc.mask;
          out += part;
        } else {
          // Colour and alpha become one factor here, since the weights were not scaled by alpha in
          // this mode.
          uint32_t kc = (Comp(color, ch) * ca) / 255;
          uint32_t add = (((sum >> 8) >> (8 - b)) * kc) >> 8;
          out |= cc.Clamp(add + ((d & cc.mask) >> cc.shift)) << cc.shift;
        }
      }
      // Spreading leaves five free bits above each field, so one multiplication by a weight of 0
      // to 32 scales all three channels without carries between them.
      if (packed16)
        out += Fold(((Spread(d, k) * (wd >> 3)) >> 5) & k);
      s.Put(X, Y, s.bpp == 16 ? out & 0xFFFF : out);
    }
  }
  UnlockSurface();
  DeleteMemoryCopies();
}

// Source and surface share the display's pixel format here, so channels are combined in place
// under their masks.
void DDImage::StretchNearest(Image* image, const Rect& destRect, const Rect& srcRect, const Rect& clipRect,
                             const Color& color, int drawMode, bool mirrored) {
  Rect D;
  FRect S;
  bool mapped = mirrored ? MapStretchedRectMirrored(destRect, srcRect, clipRect, D, S)
                         : MapStretchedRect(destRect, srcRect, clipRect, D, S);
  if (!mapped || D.mWidth <= 0 || D.mHeight <= 0)
    return;
  auto* src = dynamic_cast<MemoryImage*>(image);
  if (!src)
    return;
  src->CommitBits();
  const uint32_t* native = src->GetNativeData(mDDInterface);
  if (!native)
    return;
  // With a colour table, native holds converted table entries and is read through the index;
  // otherwise it holds one entry per pixel.
  const uint8_t* indices = src->mColorTable ? src->mColorIndices : nullptr;
  if (!LockSurface())
    return;
  Surface s = Locked(*this);
  if (s.bpp != 16 && s.bpp != 32) {
    UnlockSurface();
    DeleteMemoryCopies();
    return;
  }
  int sx = static_cast<int>(S.mWidth * 65536 / D.mWidth);
  int sy = static_cast<int>(S.mHeight * 65536 / D.mHeight);
  int v = static_cast<int>(S.mY * 65536);
  bool white = color.IsWhite();
  uint32_t ca = static_cast<uint32_t>(color.mAlpha);
  uint32_t kc[3];
  for (int c = 0; c < 3; ++c)
    kc[c] = (Comp(color, c) * ca) / 255;
  // v advances in the loop header so that skipped rows still move the source on.
  for (int j = 0; j < D.mHeight; ++j, v += sy) {
    int Y = D.mY + j;
    int srow = v >> 16;
    if (Y < 0 || Y >= s.height || srow < 0 || srow >= src->mHeight)
      continue;
    int u = static_cast<int>(S.mX * 65536);
    for (int i = 0; i < D.mWidth; ++i, u += sx) {
      // Mirroring fills the destination from right to left while the source is still read from
      // left to right.
      int X = mirrored ? D.mX + D.mWidth - 1 - i : D.mX + i;
      int scol = u >> 16;
      if (X < 0 || X >= s.width || scol < 0 || scol >= src->mWidth)
        continue;
      size_t si = static_cast<size_t>(srow) * src->mWidth + scol;
      uint32_t n = indices ? native[indices[si]] : native[si];
      uint32_t d = s.Get(X, Y), out = 0;
      if (drawMode == DRAWMODE_NORMAL) {
        uint32_t a = n >> 24;
        if (white) {
          if (a == 0)
            continue;
          // The source colour goes in as it stands; only the destination is scaled by 256 - a. At
          // a = 255 its remaining 1/256 falls below each field and is masked off.
          out = s.bpp == 16 ? n & 0xFFFF : n;
          for (int c = 0; c < 3; ++c)
            out += (((d & s.ch[c].mask) * (256 - a)) >> 8) & s.ch[c].mask;
        } else {
          uint32_t a2 = a * ca / 255;
          if (a2 == 0)
            continue;
          for (int c = 0; c < 3; ++c) {
            uint32_t m = s.ch[c].mask;
            out += (((d & m) * (256 - a2) + (n & m) * kc[c]) >> 8) & m;
          }
        }
      } else {
        if (n == 0)
          continue;
        for (int c = 0; c < 3; ++c) {
          const Channel& ch = s.ch[c];
          uint32_t nv = (n & ch.mask) >> ch.shift;
          if (!white)
            nv = (nv * kc[c]) >> 8;
          out |= ch.Clamp(((d & ch.mask) >> ch.shift) + nv) << ch.shift;
        }
      }
      s.Put(X, Y, s.bpp == 16 ? out & 0xFFFF : out);
    }
  }
  UnlockSurface();
  DeleteMemoryCopies();
}

} // namespace Lumo
