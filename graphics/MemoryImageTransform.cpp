// The transformed blits of MemoryImage: sub-pixel and rotated blits with
// bilinear sampling, stretched blits (nearest or two-pass filtering), and the
// matrix and triangle blits through the software triangle rasteriser.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/Matrix3.h"
#include "graphics/MemoryImage.h"
#include "graphics/PixelArgb.h"
#include "rasteriser/TriVertex.h"
#include "rasteriser/TriangleStrip.h"

namespace Lumo {

namespace {

using namespace Argb;

// A source image's pixels, read from its bits or through its palette.
struct Source {
  // Either bits is set or the palette and indices pair is. All three pointers are borrowed from
  // the MemoryImage, so a Source must not outlive the pixels it was made from.
  const uint32_t* bits = nullptr;
  const uint32_t* palette = nullptr;
  const uint8_t* indices = nullptr;
  int width = 0;
  int height = 0;

  bool Valid() const { return bits || (palette && indices); }
  // No bounds check here: callers must keep x and y inside the image or use AtOrZero.
  uint32_t At(int x, int y) const {
    const size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    return bits ? bits[i] : palette[indices[i]];
  }
  // Transparent black outside the image.
  uint32_t AtOrZero(int x, int y) const {
    return (x >= 0 && y >= 0 && x < width && y < height) ? At(x, y) : 0u;
  }
  // An empty rectangle inside the image passes, while one reaching a single texel past the right
  // or bottom edge fails.
  bool Contains(const Rect& r) const {
    return r.mX >= 0 && r.mY >= 0 && r.mWidth >= 0 && r.mHeight >= 0 &&
           r.mX + r.mWidth <= width && r.mY + r.mHeight <= height;
  }
};

Source SourceOf(MemoryImage* src) {
  Source s;
  s.width = src->mWidth;
  s.height = src->mHeight;
  // A palette with indices wins over 32-bit bits, and ReadBits is called just when that pair is
  // incomplete.
  if (src->mColorTable && src->mColorIndices) {
    s.palette = src->mColorTable;
    s.indices = src->mColorIndices;
  } else {
    s.bits = src->ReadBits();
  }
  return s;
}

// The format code the rasteriser draws this image's bits in.
int FormatOf(const MemoryImage* image) {
  // 0x888 needs the forced mode and both flags clear; any other combination keeps the alpha
  // channel with 0x8888.
  return (image->mForcedMode && !image->mHasTrans && !image->mHasAlpha) ? 0x888 : 0x8888;
}

// A 16.16 position from a real one, held to +-2^40 (far outside any image), so
// that no conversion or later sum overflows.
inline int64_t ToFixed(double v) {
  constexpr double kLimit = 1099511627776.0; // 2^40
  // Both tests are negated so that a NaN, which fails every comparison, leaves here with -2^40
  // instead of reaching the cast, where it would be undefined.
  if (!(v > -kLimit))
    return -static_cast<int64_t>(kLimit);
  if (!(v < kLimit))
    return static_cast<int64_t>(kLimit);
  return static_cast<int64_t>(v);
}

// x / 255 for 0 <= x <= 65535, truncated.
inline int Div255(int x) { return static_cast<int>((static_cast<uint32_t>(x) * 0x8081u) >> 23); }

// The plain over rule: result alpha ad + (255 - ad) * as / 255 and the source
// weight 255 * as / alpha.
inline uint32_t OverPixel(uint32_t d, uint32_t s) {
  // With as = 128 over ad = 255, a stays 255 and w = 128, an even mix; over ad = 0, a = 128 and w
  // = 255, so the source colour is nearly kept. Red and blue truncate each product apart, while
  // green truncates the sum, so equal channels can come out one apart.
  const int as = Alpha(s), ad = Alpha(d);
  const int a = ad + Div255((255 - ad) * as);
  const int w = (a > 0 && as <= a) ? 255 * as / a : 0;
  const int iw = 256 - w;
  return Pack(a, ((Red(d) * iw) >> 8) + ((Red(s) * w) >> 8), (Green(s) * w + Green(d) * iw) >> 8,
              ((Blue(d) * iw) >> 8) + ((Blue(s) * w) >> 8));
}

} // namespace

// --------------------------------------------------------------- rotated

bool RotatedBlitBounds(float x, float y, const Rect& srcRect, const Rect& clipRect, double angle,
                       float centerX, float centerY, FRect& box) {
  // Turns the four corners of the source rectangle about its centre point and takes their extent,
  // cut to the clip. With y growing downwards, a positive angle turns the image counterclockwise.
  // BlitRotated applies the inverse of this rotation, so the signs of the s terms must change in
  // both or in neither.
  const float c = static_cast<float>(std::cos(angle));
  const float s = static_cast<float>(std::sin(angle));
  const float px[2] = {-centerX, static_cast<float>(srcRect.mWidth) - centerX};
  const float py[2] = {-centerY, static_cast<float>(srcRect.mHeight) - centerY};
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool first = true;
  for (float cx : px)
    for (float cy : py) {
      const float X = x + centerX + cx * c + cy * s;
      const float Y = y + centerY + cy * c - cx * s;
      // The first corner seeds the limits; starting from the zeros above would stretch the box to
      // the origin.
      if (first) {
        minX = maxX = X;
        minY = maxY = Y;
        first = false;
      } else {
        minX = std::min(minX, X), maxX = std::max(maxX, X);
        minY = std::min(minY, Y), maxY = std::max(maxY, Y);
      }
    }
  const FRect rotated(minX, minY, static_cast<double>(maxX) - minX, static_cast<double>(maxY) - minY);
  box = rotated.Intersection(
      FRect(clipRect.mX, clipRect.mY, clipRect.mWidth, clipRect.mHeight));
  return box.mWidth > 0 && box.mHeight > 0;
}

void MemoryImage::BlitF(Image* image, float x, float y, const Rect& srcRect, const Rect& clipRect,
                        const Color& color, int drawMode) {
  // Angle 0 gives a step of exactly one texel per column (du = 65536, dv = 0), so a sub-pixel blit
  // is the rotated one with a constant fraction along each row.
  BlitRotated(image, x, y, srcRect, clipRect, color, drawMode, 0.0, 0.0f, 0.0f);
}

namespace {

// The first and last column k (inclusive) of a row whose 2 x 2 sample along one
// axis stays inside a source extent of size texels, for a start t and step dt
// in 16.16; false when no column qualifies.
bool AxisRange(int64_t t, int64_t dt, int64_t size, int64_t last, int64_t& lo, int64_t& hi) {
  if (dt > 0) {
    // A start in the last texel or beyond has no right-hand neighbour, and a positive step moves
    // it further away, so the row is given up before any division.
    if ((t >> 16) >= size - 1)
      return false;
    lo = std::max<int64_t>(0, (65536 - t) / dt);
    hi = std::min<int64_t>(last, (size * 65536 - t - 0x17FFF) / dt);
  } else if (dt < 0) {
    // The mirror case: a start left of texel 0 moves further left.
    if ((t >> 16) < 0)
      return false;
    lo = std::max<int64_t>(0, (size * 65536 - t - 0x27FFF) / dt);
    hi = std::min<int64_t>(last, (0x7FFF - t) / dt);
  } else {
    // With no step the position is the same in every column, so either the whole row qualifies or
    // none of it, and the divisions by dt are avoided.
    if (t < 0 || t >= (size - 1) * 65536)
      return false;
    lo = 0;
    hi = last;
  }
  return lo <= hi;
}

} // namespace

void MemoryImage::BlitRotated(Image* image, float x, float y, const Rect& srcRect,
                              const Rect& clipRect, const Color& color, int drawMode, double angle,
                              float centerX, float centerY) {
  if (!image)
    return;
  // Marked before the checks below, so the image counts as drawn even when the blit turns out to
  // be empty.
  image->mDrawn = true;
  MemoryImage* src = dynamic_cast<MemoryImage*>(image);
  if (!src || (drawMode != DRAWMODE_NORMAL && drawMode != DRAWMODE_ADDITIVE))
    return;
  FRect box;
  if (!RotatedBlitBounds(x, y, srcRect, clipRect, angle, centerX, centerY, box))
    return;
  uint32_t* bits = GetBits();
  const Source s = SourceOf(src);
  // A source rectangle outside the source image would be read past its end.
  if (!bits || !s.Valid() || !s.Contains(srcRect))
    return;

  const double cosA = std::cos(angle), sinA = std::sin(angle);
  // du and dv are the source steps for one destination column. Rows need no step of their own,
  // because each row's start is computed afresh from its position.
  const int64_t du = ToFixed(cosA * 65536.0);
  const int64_t dv = ToFixed(sinA * 65536.0);
  // The box can have fractional edges. Its origin is truncated to a pixel, and the per-pixel
  // checks below catch columns that the rounding lets in.
  const int firstRow = static_cast<int>(box.mY);
  const int firstCol = static_cast<int>(box.mX);
  const int64_t last = static_cast<int64_t>(box.mWidth - 1);
  const int W = srcRect.mWidth, H = srcRect.mHeight;
  const bool white = color.IsWhite();
  const int ca = color.mAlpha;
  const int cr = color.mRed, cg = color.mGreen, cb = color.mBlue;
  // Additive colour factors.
  const int kr = color.mRed * color.mAlpha / 255;
  const int kg = color.mGreen * color.mAlpha / 255;
  const int kb = color.mBlue * color.mAlpha / 255;

  for (int j = 0; j < box.mHeight; ++j) {
    const int row = firstRow + j;
    // The clip rectangle was not cut to this image, so rows and columns outside it have to be
    // skipped here and in the inner loop.
    if (row < 0 || row >= mHeight)
      continue;
    const float A = static_cast<float>(firstCol) - centerX - x;
    const float B = static_cast<float>(row) - centerY - y;
    // The inverse rotation: A and B are the pixel's offset from the rotation centre, turned back
    // and moved to source coordinates relative to srcRect's corner.
    const int64_t u0 = ToFixed((A * cosA - B * sinA + centerX) * 65536.0);
    const int64_t v0 = ToFixed((A * sinA + B * cosA + centerY) * 65536.0);
    int64_t loU, hiU, loV, hiV;
    if (!AxisRange(u0, du, W, last, loU, hiU) || !AxisRange(v0, dv, H, last, loV, hiV))
      continue;
    // Both axes must have their taps, so the ranges are intersected; if they do not overlap, lo >
    // hi and the loop does not run.
    const int64_t lo = std::max(loU, loV), hi = std::min(hiU, hiV);
    uint32_t* drow = bits + static_cast<size_t>(row) * static_cast<size_t>(mWidth);
    for (int64_t k = lo; k <= hi; ++k) {
      const int col = firstCol + static_cast<int>(k);
      if (col < 0 || col >= mWidth)
        continue;
      // Multiplying by k instead of adding a step each time keeps positions right when columns are
      // skipped.
      const int64_t u = u0 + k * du, v = v0 + k * dv;
      const int sx = static_cast<int>(u >> 16), sy = static_cast<int>(v >> 16);
      // The shift rounds down, so a position just left of the source gives -1 and is rejected
      // here. This exact test guards the four reads that follow, whatever rounding AxisRange's
      // divisions made.
      if (sx < 0 || sy < 0 || sx + 1 >= W || sy + 1 >= H)
        continue;
      const uint32_t taps[4] = {s.At(srcRect.mX + sx, srcRect.mY + sy),
                                s.At(srcRect.mX + sx + 1, srcRect.mY + sy),
                                s.At(srcRect.mX + sx, srcRect.mY + sy + 1),
                                s.At(srcRect.mX + sx + 1, srcRect.mY + sy + 1)};
      // The fraction is made odd, within 1..65535. A fraction of 0 would make the product below
      // 65536 x 65536, which wraps to 0 in 32 bits and would lose the whole weight of the tap.
      const uint32_t fx = (static_cast<uint32_t>(u) & 0xFFFEu) + 1u;
      const uint32_t fy = (static_cast<uint32_t>(v) & 0xFFFEu) + 1u;
      const uint32_t weights[4] = {((65536u - fx) * (65536u - fy)) >> 16,
                                   (fx * (65536u - fy)) >> 16, ((65536u - fx) * fy) >> 16,
                                   (fx * fy) >> 16};
      uint32_t T = 0, sumR = 0, sumG = 0, sumB = 0;
      for (int t = 0; t < 4; ++t) {
        // Each weight is scaled by its tap's alpha, so colours are summed premultiplied and
        // transparent taps add no colour. T ends as the sample's alpha, at most 255.
        uint32_t wt = (weights[t] * static_cast<uint32_t>(Alpha(taps[t]))) >> 16;
        // The additive mode leaves the colour's alpha out here because kr, kg and kb already
        // contain it.
        if (drawMode == DRAWMODE_NORMAL && !white)
          wt = (wt * static_cast<uint32_t>(ca)) >> 8;
        T += wt;
        sumR += static_cast<uint32_t>(Red(taps[t])) * wt;
        sumG += static_cast<uint32_t>(Green(taps[t])) * wt;
        sumB += static_cast<uint32_t>(Blue(taps[t])) * wt;
      }
      int S[3] = {static_cast<int>(sumR >> 8), static_cast<int>(sumG >> 8),
                  static_cast<int>(sumB >> 8)};
      const uint32_t d = drow[col];
      if (drawMode == DRAWMODE_NORMAL) {
        if (!white) {
          // Adding 1 lets a channel of 255 scale by exactly 256/256. Red is scaled from the full
          // sum, green and blue from the already shifted one, so they truncate differently: a sum
          // of 511 with factor 200 gives 1 for red but 0 for the others.
          S[0] = static_cast<int>((static_cast<uint64_t>(sumR) * static_cast<uint32_t>(cr + 1)) >> 16);
          S[1] = (S[1] * (cg + 1)) >> 8;
          S[2] = (S[2] * (cb + 1)) >> 8;
        }
        // This skip also protects the division below: with T = 0 and ad = 0, L would be 0.
        if (T == 0)
          continue;
        // Four opaque taps can lose up to 4 of 255 to truncation, so 251 and above counts as
        // opaque. On a whole pixel, for example, the main weight is 65534 and T = (65534 x 255) >>
        // 16 = 254.
        if (T >= 251) {
          drow[col] = Pack(255, std::min(S[0], 255), std::min(S[1], 255), std::min(S[2], 255));
          continue;
        }
        const int ad = Alpha(d);
        const int ti = static_cast<int>(T);
        // L is the result alpha plus 1. Over an opaque pixel the product is below 256 and shifts
        // to 0, so L = 256 and alpha stays 255. Over an empty pixel with T = 128, L = 128; a
        // premultiplied red of 100 is then divided back to 256 x 100 / 128 = 200.
        const int L = 256 - (((256 - ad) * (256 - ti)) >> 8);
        const int dc[3] = {Red(d), Green(d), Blue(d)};
        int out[3];
        for (int c = 0; c < 3; ++c)
          out[c] = std::min(255, ((((dc[c] * ad) >> 8) * (256 - ti)) + 256 * S[c]) / L);
        drow[col] = Pack(L - 1, out[0], out[1], out[2]);
      } else {
        if (T == 0)
          continue;
        int term[3] = {S[0], S[1], S[2]};
        if (!white) {
          // Here it is red that uses the shifted sum, and green and blue the full one, the reverse
          // of the normal mode.
          term[0] = (S[0] * kr) >> 8;
          term[1] = static_cast<int>((static_cast<uint64_t>(sumG) * static_cast<uint32_t>(kg)) >> 16);
          term[2] = static_cast<int>((static_cast<uint64_t>(sumB) * static_cast<uint32_t>(kb)) >> 16);
        }
        // The additive mode keeps the destination's alpha and caps each colour at 255.
        drow[col] = (d & 0xFF000000u) | Pack(0, std::min(255, Red(d) + term[0]),
                                             std::min(255, Green(d) + term[1]),
                                             std::min(255, Blue(d) + term[2]));
      }
    }
  }
  BitsChanged();
}

// ------------------------------------------------------------- stretched

bool MapStretchedRect(const Rect& destRect, const Rect& srcRect, const Rect& clipRect,
                      Rect& clippedDest, FRect& mappedSrc) {
  clippedDest = destRect.Intersection(clipRect);
  if (destRect.mWidth <= 0 || destRect.mHeight <= 0)
    return false;
  // Source texels per destination pixel. For a source at x = 10, 100 wide, stretched to 0..200 and
  // clipped to 50..150, sx = 0.5, and the mapped source starts at 35 and is 50 wide.
  const double sx = static_cast<double>(srcRect.mWidth) / destRect.mWidth;
  const double sy = static_cast<double>(srcRect.mHeight) / destRect.mHeight;
  mappedSrc.mX = sx * (clippedDest.mX - destRect.mX) + srcRect.mX;
  mappedSrc.mY = sy * (clippedDest.mY - destRect.mY) + srcRect.mY;
  mappedSrc.mWidth = srcRect.mWidth + sx * (clippedDest.mWidth - destRect.mWidth);
  mappedSrc.mHeight = srcRect.mHeight + sy * (clippedDest.mHeight - destRect.mHeight);
  return mappedSrc.mWidth > 0 && mappedSrc.mHeight > 0;
}

bool MapStretchedRectMirrored(const Rect& destRect, const Rect& srcRect, const Rect& clipRect,
                              Rect& clippedDest, FRect& mappedSrc) {
  if (!MapStretchedRect(destRect, srcRect, clipRect, clippedDest, mappedSrc))
    return false;
  const double sx = static_cast<double>(srcRect.mWidth) / destRect.mWidth;
  // Measured from the right edge, since a mirrored image shows its right side on the left. With
  // that same source and target clipped to 0..50, the gap is 150 pixels, so the source starts at
  // 0.5 x 150 + 10 = 85. The pixels still have to be flipped by the caller.
  mappedSrc.mX = sx * (destRect.mX + destRect.mWidth - clippedDest.mX - clippedDest.mWidth) +
                 srcRect.mX;
  return true;
}

namespace {

// Four sums per cell: blue, green, red, alpha.
struct Cell {
  // The horizontal pass weighs by 257 in total and the vertical by 256, so a full channel sums to
  // 255 x 257 x 256, which shifted by 16 is 255 again and fits an int. Colour is not weighted by
  // alpha.
  int b = 0, g = 0, r = 0, a = 0;
  void Add(uint32_t p, int w) {
    b += Blue(p) * w;
    g += Green(p) * w;
    r += Red(p) * w;
    a += Alpha(p) * w;
  }
  void Add(const Cell& c, int w) {
    b += c.b * w;
    g += c.g * w;
    r += c.r * w;
    a += c.a * w;
  }
};

} // namespace

void MemoryImage::BlitStretched(Image* image, const Rect& destRect, const Rect& srcRect,
                                const Rect& clipRect, const Color& color, int drawMode,
                                bool fastStretch) {
  (void)drawMode;
  if (!image)
    return;
  image->mDrawn = true;
  MemoryImage* src = dynamic_cast<MemoryImage*>(image);
  if (!src)
    return;
  Rect D;
  FRect S;
  if (!MapStretchedRect(destRect, srcRect, clipRect, D, S))
    return;
  // The clipped destination must lie in this image.
  D = D.Intersection(Rect(0, 0, mWidth, mHeight));
  if (D.mWidth <= 0 || D.mHeight <= 0)
    return;
  uint32_t* bits = GetBits();
  const Source s = SourceOf(src);
  if (!bits || !s.Valid())
    return;
  const size_t pitch = static_cast<size_t>(mWidth);

  if (fastStretch) {
    if (!color.IsWhite())
      return;
    const double sx = S.mWidth / D.mWidth, sy = S.mHeight / D.mHeight;
    for (int j = 0; j < D.mHeight; ++j) {
      // Truncation picks the nearest texel at or before the position: two rows stretched to four
      // are read as 0, 0, 1, 1.
      const int srow = static_cast<int>(S.mY + j * sy);
      uint32_t* drow = bits + static_cast<size_t>(D.mY + j) * pitch + D.mX;
      for (int i = 0; i < D.mWidth; ++i) {
        const int scol = static_cast<int>(S.mX + i * sx);
        // A position outside the source reads as transparent and leaves the destination pixel
        // alone.
        const uint32_t p = s.AtOrZero(scol, srow);
        if (Alpha(p) > 0)
          drow[i] = OverPixel(drow[i], p);
      }
    }
    BitsChanged();
    return;
  }

  // Filtering stretch, untinted.
  const int Dw = D.mWidth, Dh = D.mHeight;
  // The window of whole texels touched by the fractional source: a start of 10.5 and width 5 gives
  // x0 = 10 and winW = 6. The clamps keep the At reads of the shrinking pass inside the image.
  int x0 = static_cast<int>(std::floor(S.mX));
  int y0 = static_cast<int>(std::floor(S.mY));
  int winW = static_cast<int>(std::ceil(S.mX - x0 + S.mWidth));
  int winH = static_cast<int>(std::ceil(S.mY - y0 + S.mHeight));
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  winW = std::min(winW, s.width - x0);
  winH = std::min(winH, s.height - y0);
  if (winW <= 0 || winH <= 0)
    return;

  // Results sit in cells 1..Dw; the spare cells on both sides take what spills over the edges. The
  // vertical buffer is padded the same way.
  const int cells = Dw + 4;
  std::vector<Cell> horizontal(static_cast<size_t>(cells) * winH);
  for (int r = 0; r < winH; ++r) {
    Cell* hrow = &horizontal[static_cast<size_t>(r) * cells];
    const int sy = y0 + r;
    if (Dw > S.mWidth) {
      // Enlarging interpolates so that the first and last pixels fall on the first and last
      // texels: 4 texels over 7 pixels step by 3 / 6 = 0.5. A single pixel would divide by 0, so
      // it is handled apart.
      const double step = Dw == 1 ? S.mWidth : (S.mWidth - 1) / (Dw - 1);
      for (int k = 1; k <= Dw + 2; ++k) {
        const double pos = (k - 1) * step + S.mX;
        const int i = static_cast<int>(pos);
        // At position 1.25 texel 1 gets 192 and texel 2 the remaining 65; taking the second weight
        // as the rest keeps the total at 257 despite truncation.
        const int f = static_cast<int>((1 - (pos - i)) * 257);
        hrow[k].Add(s.AtOrZero(i, sy), f);
        hrow[k].Add(s.AtOrZero(i + 1, sy), 257 - f);
      }
    } else {
      // Shrinking spreads each texel over the cells it covers. The scale is at most 1, so a texel
      // touches at most two cells: with 3 texels over 2 pixels, the middle one spans 1.67 to 2.33
      // and gives 85 to each side.
      const double scale = Dw / S.mWidth;
      const double base = (x0 - S.mX) * scale + 1;
      for (int i = 0; i < winW; ++i) {
        const uint32_t p = s.At(x0 + i, sy);
        const double start = i * scale + base, end = start + scale;
        const int p0 = static_cast<int>(start), p1 = static_cast<int>(end);
        if (p0 < 0 || p0 + 1 >= cells)
          continue;
        if (p0 == p1) {
          hrow[p0].Add(p, static_cast<int>(scale * 257));
        } else {
          hrow[p0].Add(p, static_cast<int>((p1 - start) * 257));
          hrow[p0 + 1].Add(p, static_cast<int>((end - p1) * 257));
        }
      }
    }
  }

  std::vector<Cell> vertical(static_cast<size_t>(cells) * (Dh + 4));
  // Rows are clamped to the window, so the lower neighbour of the last row is that row itself.
  auto hrowAt = [&](int r) { return &horizontal[static_cast<size_t>(std::clamp(r, 0, winH - 1)) * cells]; };
  auto addRow = [&](int target, const Cell* from, int w) {
    if (target < 0 || target >= Dh + 4)
      return;
    Cell* vrow = &vertical[static_cast<size_t>(target) * cells];
    for (int c = 1; c <= Dw + 2; ++c)
      vrow[c].Add(from[c], w);
  };
  if (Dh > S.mHeight) {
    const double step = Dh == 1 ? S.mHeight : (S.mHeight - 1) / (Dh - 1);
    for (int k = 1; k <= Dh; ++k) {
      // The intermediate rows are counted from the window's top, so just the fraction of S.mY is
      // added.
      const double pos = (S.mY - static_cast<int>(S.mY)) + (k - 1) * step;
      const int j = static_cast<int>(pos);
      const int f = static_cast<int>((1 - (pos - j)) * 256);
      addRow(k, hrowAt(j), f);
      addRow(k, hrowAt(j + 1), 256 - f);
    }
  } else {
    const double scale = Dh / S.mHeight;
    // The same coverage rule as for columns; the + 1 places the first result in row 1.
    const double base = (y0 - S.mY) * scale + 1;
    for (int i = 0; i < winH; ++i) {
      const double start = i * scale + base, end = start + scale;
      const int p0 = static_cast<int>(std::floor(start));
      const int p1 = static_cast<int>(std::floor(end));
      if (p0 == p1) {
        addRow(p0, hrowAt(i), static_cast<int>(scale * 256));
      } else {
        addRow(p0, hrowAt(i), static_cast<int>((p1 - start) * 256));
        addRow(p0 + 1, hrowAt(i), static_cast<int>((end - p1) * 256));
      }
    }
  }

  for (int j = 0; j < Dh; ++j) {
    const Cell* vrow = &vertical[static_cast<size_t>(j + 1) * cells];
    uint32_t* drow = bits + static_cast<size_t>(D.mY + j) * pitch + D.mX;
    for (int i = 0; i < Dw; ++i) {
      const Cell& c = vrow[i + 1];
      // Truncated and overlapping weights need not add up exactly, hence the clamp.
      const int A = std::clamp(c.a >> 16, 0, 255);
      if (A == 0)
        continue;
      const uint32_t d = drow[i];
      const int ad = Alpha(d);
      // The destination's alpha enters the result alpha but not the colour mix, which depends on A
      // alone.
      auto mix = [&](int sum, int dc) {
        return std::min(255, ((std::clamp(sum >> 16, 0, 255) * A) >> 8) + ((dc * (256 - A)) >> 8));
      };
      drow[i] = Pack((255 - ad) * A / 255 + ad, mix(c.r, Red(d)), mix(c.g, Green(d)),
                     mix(c.b, Blue(d)));
    }
  }
  BitsChanged();
}

// ------------------------------------------------------ matrix, triangles

void DrawTriangleStrip(const Rect& clip, const Color& color, const TriVertex* vertices, int count,
                       MemoryImage* texture, void* bits, int pitch, int format, bool bilinear,
                       bool vertexColors) {
  if (!texture) {
    // The typed null selects the overload taking a StripTexture; a MemoryImage null would call
    // this function again.
    DrawTriangleStrip(clip, color, vertices, count, static_cast<const StripTexture*>(nullptr),
                      bits, pitch, format, bilinear, vertexColors);
    return;
  }
  texture->CommitBits();
  // The descriptor lives on the stack and borrows the texture's bits, so it is valid for this call
  // alone.
  const StripTexture t{texture->ReadBits(), texture->mWidth, texture->mHeight, texture->mHasTrans,
                       texture->mHasAlpha};
  DrawTriangleStrip(clip, color, vertices, count, &t, bits, pitch, format, bilinear, vertexColors);
}

void BlitMatrixToBits(const Rect& srcRect, Image* image, float x, float y, const Matrix3& matrix,
                      const Rect& clipRect, const Color& color, uint32_t* destBits, int destPitch,
                      int format, bool blend) {
  MemoryImage* src = dynamic_cast<MemoryImage*>(image);
  if (!src || !destBits || src->mWidth <= 0 || src->mHeight <= 0)
    return;
  // The quad is centred on the origin, so the matrix turns and scales about the middle of srcRect,
  // and (x, y) is where that middle lands before any translation in the matrix.
  const float w = static_cast<float>(srcRect.mWidth), h = static_cast<float>(srcRect.mHeight);
  const float iw = static_cast<float>(src->mWidth), ih = static_cast<float>(src->mHeight);
  // Texture coordinates are fractions of the whole image: 16 texels from x = 16 in a 64-wide image
  // run from 0.25 to 0.5.
  const float u0 = srcRect.mX / iw, u1 = (srcRect.mX + srcRect.mWidth) / iw;
  const float v0 = srcRect.mY / ih, v1 = (srcRect.mY + srcRect.mHeight) / ih;
  const float px[4] = {-w / 2, w / 2, -w / 2, w / 2};
  const float py[4] = {-h / 2, -h / 2, h / 2, h / 2};
  const float us[4] = {u0, u1, u0, u1};
  const float vs[4] = {v0, v0, v1, v1};
  TriVertex quad[4];
  for (int i = 0; i < 4; ++i) {
    float X, Y;
    matrix.TransformPoint(px[i], py[i], X, Y);
    // The half-pixel shift puts pixel centres on whole numbers. The corners must keep the order
    // top left, top right, bottom left, bottom right, so that the strip's two triangles cover the
    // quad.
    quad[i] = TriVertex(X + x - 0.5f, Y + y - 0.5f, us[i], vs[i], 0xFFFFFFFFu);
  }
  DrawTriangleStrip(clipRect, color, quad, 4, src, destBits, destPitch, format, blend, false);
}

void BlitTrianglesToBits(Image* image, int numTriangles, const TriVertex (*triangles)[3],
                         const Rect& clipRect, const Color& color, uint32_t* destBits,
                         int destPitch, int format, float tx, float ty, bool blend) {
  if (!destBits || !triangles)
    return;
  // A null result is allowed and draws the triangles without a texture.
  MemoryImage* src = dynamic_cast<MemoryImage*>(image);
  for (int t = 0; t < numTriangles; ++t) {
    TriVertex v[3];
    bool vertexColors = false;
    for (int i = 0; i < 3; ++i) {
      // Working on a copy keeps the offset out of the caller's vertices.
      v[i] = triangles[t][i];
      v[i].x += tx;
      v[i].y += ty;
      // One nonzero vertex colour switches vertex colours on for the whole triangle; three zeros
      // leave them off. The choice is made anew for each triangle.
      vertexColors = vertexColors || v[i].color != 0;
    }
    DrawTriangleStrip(clipRect, color, v, 3, src, destBits, destPitch, format, blend,
                      vertexColors);
  }
}

void MemoryImage::BlitMatrix(Image* image, float x, float y, const Matrix3& matrix,
                             const Rect& clipRect, const Color& color, int drawMode,
                             const Rect& srcRect, bool blend) {
  (void)drawMode;
  if (image)
    image->mDrawn = true;
  uint32_t* bits = GetBits();
  if (!bits)
    return;
  // The rasteriser receives a bare pointer, so the clip is cut to the image first. The pitch
  // passed on is in bytes, four per pixel.
  const Rect clip = clipRect.Intersection(Rect(0, 0, mWidth, mHeight));
  BlitMatrixToBits(srcRect, image, x, y, matrix, clip, color, bits, mWidth * 4, FormatOf(this),
                   blend);
  BitsChanged();
}

void MemoryImage::BlitTriangles(Image* image, const TriVertex (*triangles)[3], int numTriangles,
                                const Rect& clipRect, const Color& color, int drawMode, float tx,
                                float ty, bool blend) {
  (void)drawMode;
  if (image)
    image->mDrawn = true;
  uint32_t* bits = GetBits();
  if (!bits)
    return;
  // As in BlitMatrix, this cut keeps the caller's clip within the pixel buffer.
  const Rect clip = clipRect.Intersection(Rect(0, 0, mWidth, mHeight));
  BlitTrianglesToBits(image, numTriangles, triangles, clip, color, bits, mWidth * 4,
                      FormatOf(this), tx, ty, blend);
  BitsChanged();
}

} // namespace Lumo
