// Fills, lines and plain blits of MemoryImage on its 32-bit ARGB bits. Callers
// clip: every rectangle, span, line end and blit area lies inside the image.

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "graphics/MemoryImage.h"
#include "graphics/MemoryImageKernels.h"
#include "graphics/PixelArgb.h"

namespace Lumo {

namespace {

using namespace Argb;

// The blend weight w = 255 x As / A of the over rule, for 1 <= As <= A <= 255.
struct WeightTable {
  uint8_t w[256][256] = {};
  constexpr WeightTable() {
    // Filled at compile time and indexed by source alpha, then result alpha: w[64][128] is 255 *
    // 64 / 128 = 127, and equal alphas give 255. Pairs with the source alpha above the result hold
    // 0, and the over rule does not reach them.
    for (int as = 0; as < 256; as++)
      for (int a = 0; a < 256; a++)
        w[as][a] = static_cast<uint8_t>(a > 0 && as <= a ? 255 * as / a : 0);
  }
};
constexpr WeightTable gWeights;

// The over rule's result alpha and weight for a destination alpha ad and a
// source alpha as (1..255).
inline void OverAlpha(int ad, int as, int& outA, int& outW) {
  // An opaque destination stays at 255 and the weight is the source alpha itself. An empty
  // destination takes the source alpha, with weight 255.
  int a = ad + Div255((255 - ad) * as);
  outA = a;
  outW = gWeights.w[as][a];
}

// The over rule for a source alpha outside the usual range: plain arithmetic.
inline bool OverAlphaWide(int ad, int as, int& outA, int& outW) {
  // A source alpha above 255 would index past the end of gWeights, so both values are calculated
  // here. A result of 0 or less is refused before it becomes the divisor.
  int a = ad + (255 - ad) * as / 255;
  if (a <= 0)
    return false;
  outA = a;
  outW = 255 * as / a;
  return true;
}

// The over rule with every channel rounded alike (fills, spans, the AA line).
inline uint32_t OverPixel(uint32_t d, int cr, int cg, int cb, int as) {
  int a, w;
  if (as <= 255) {
    OverAlpha(Alpha(d), as, a, w);
  } else if (!OverAlphaWide(Alpha(d), as, a, w)) {
    return d;
  }
  // The weights add up to 256 while w ends at 255, so the old colour always keeps a trace. A
  // channel of 200 over an empty black pixel gives 200 * 255 >> 8 = 199. The colours are straight,
  // not premultiplied, which is why the result alpha enters only through w.
  int iw = 256 - w;
  return Pack(a, (cr * w + Red(d) * iw) >> 8, (cg * w + Green(d) * iw) >> 8,
              (cb * w + Blue(d) * iw) >> 8);
}

// Reads a source pixel from the bits or through the palette.
struct SourcePixels {
  // These pointers are borrowed from the image and hold only until its words or palette are freed
  // or replaced.
  const uint32_t* bits = nullptr;
  const uint32_t* palette = nullptr;
  const uint8_t* indices = nullptr;
  int width = 0;
  bool Valid() const { return bits || (palette && indices); }
  uint32_t At(int x, int y) const {
    size_t i = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
    return bits ? bits[i] : palette[indices[i]];
  }
};

SourcePixels SourceOf(MemoryImage* src) {
  SourcePixels s;
  s.width = src->mWidth;
  // A palettized source is read through its palette, because asking it for words would expand it
  // and drop the palette. ReadBits is used for the rest so that being drawn from does not count as
  // a change.
  if (src->mColorTable && src->mColorIndices) {
    s.palette = src->mColorTable;
    s.indices = src->mColorIndices;
  } else {
    s.bits = src->ReadBits();
  }
  return s;
}

inline bool IsGrey(const Color& c) { return c.mRed == c.mGreen && c.mGreen == c.mBlue; }

// The callers' contract (checked in debug builds): what they hand over lies
// inside the image. An empty rectangle is always allowed.
[[maybe_unused]] bool Inside(const Image& image, const Rect& r) {
  // Subtracting the size from the image's size, rather than adding it to the position, keeps a
  // large position from overflowing.
  return r.mWidth <= 0 || r.mHeight <= 0 ||
         (r.mX >= 0 && r.mY >= 0 && r.mX <= image.mWidth - r.mWidth &&
          r.mY <= image.mHeight - r.mHeight);
}

} // namespace

// ---------------------------------------------------------------- fills

void MemoryImage::FillRect(const Rect& rect, const Color& color, int) {
  assert(Inside(*this, rect));
  uint32_t* bits = GetBits();
  if (bits && rect.mWidth > 0 && rect.mHeight > 0) {
    size_t pitch = static_cast<size_t>(mWidth);
    int alpha = color.mAlpha;
    // The draw mode is not looked at; the alpha alone decides. 255 stores the colour outright, 1
    // to 254 goes to the blending kernel, higher values need the wide arithmetic of OverPixel, and
    // 0 or less leaves the pixels as they are.
    if (alpha == 255) {
      uint32_t packed = color.ToInt();
      Kernels::FillSolid(bits + static_cast<size_t>(rect.mY) * pitch + rect.mX, mWidth,
                         rect.mWidth, rect.mHeight, packed);
    } else if (alpha > 0) {
      int cr = color.mRed, cg = color.mGreen, cb = color.mBlue;
      if (alpha <= 255) {
        Kernels::FillOver(bits + static_cast<size_t>(rect.mY) * pitch + rect.mX, mWidth,
                          rect.mWidth, rect.mHeight, cr, cg, cb, alpha);
      } else {
        for (int y = rect.mY; y < rect.mY + rect.mHeight; y++) {
          uint32_t* row = bits + static_cast<size_t>(y) * pitch + rect.mX;
          for (int x = 0; x < rect.mWidth; x++)
            row[x] = OverPixel(row[x], cr, cg, cb, alpha);
        }
      }
    }
  }
  BitsChanged();
}

void MemoryImage::ClearRect(const Rect& rect) {
  assert(Inside(*this, rect));
  uint32_t* bits = GetBits();
  // The width is tested because a negative one would turn into a huge byte count; a negative
  // height just ends the loop at once. The alpha is zeroed with the colour, so the area becomes
  // transparent.
  if (bits && rect.mWidth > 0) {
    for (int y = rect.mY; y < rect.mY + rect.mHeight; y++)
      std::memset(bits + static_cast<size_t>(y) * static_cast<size_t>(mWidth) + rect.mX, 0,
                  sizeof(uint32_t) * static_cast<size_t>(rect.mWidth));
  }
  BitsChanged();
}

void MemoryImage::FillSpansCoverage(const Span* spans, int numSpans, const Color& color, int,
                                    const unsigned char* coverage, int coverLeft, int coverTop,
                                    int coverPitch, int) {
  uint32_t* bits = GetBits();
  if (bits && coverage) {
    for (int s = 0; s < numSpans; s++) {
      const Span& span = spans[s];
      assert(Inside(*this, Rect(span.mX, span.mY, span.mWidth, 1)));
      uint32_t* row = bits + static_cast<size_t>(span.mY) * static_cast<size_t>(mWidth);
      // Shifted left by coverLeft so that the image's own x can index it: with coverLeft 10, x =
      // 12 reads the third byte of the mask row. Nothing is tested against the mask's size, so the
      // spans must lie inside it.
      const unsigned char* cov =
          coverage + static_cast<ptrdiff_t>(span.mY - coverTop) * coverPitch - coverLeft;
      for (int x = span.mX; x < span.mX + span.mWidth; x++) {
        // Full coverage keeps the alpha exactly, as the factor is 256, and zero coverage brings it
        // down to 0. Alpha 128 at coverage 127 gives 128 * 128 >> 8 = 64.
        int as = (color.mAlpha * (cov[x] + 1)) >> 8;
        if (as > 0)
          row[x] = OverPixel(row[x], color.mRed, color.mGreen, color.mBlue, as);
      }
    }
  }
  BitsChanged();
}

// ---------------------------------------------------------------- lines

namespace {

// The walk of both Bresenham lines; plot(x, y) is called for every position.
template <typename Plot>
void WalkLine(double x1, double y1, double x2, double y2, bool fractionalStart, Plot plot) {
  double dx = x2 - x1, dy = y2 - y1;
  bool yMajor = std::fabs(dy) >= std::fabs(dx);
  // major / minor coordinates of the start and end, ordered by the major one.
  double sMaj = yMajor ? y1 : x1, sMin = yMajor ? x1 : y1;
  double eMaj = yMajor ? y2 : x2, eMin = yMajor ? x2 : y2;
  // Ordering the ends by the major coordinate lets the loop count upwards only, and gives a line
  // the same pixels whichever end it is drawn from.
  if (sMaj > eMaj) {
    std::swap(sMaj, eMaj);
    std::swap(sMin, eMin);
  }
  int step = eMin >= sMin ? 1 : -1;
  double dMinor = std::fabs(eMin - sMin), dMajor = std::fabs(eMaj - sMaj);
  double lowMin = std::min(sMin, eMin), highMin = std::max(sMin, eMin);

  int major = static_cast<int>(std::trunc(sMaj));
  int minor = static_cast<int>(std::trunc(sMin));
  auto emit = [&](int mj, int mn) {
    if (yMajor)
      plot(mn, mj);
    else
      plot(mj, mn);
  };
  emit(major, minor);

  // The usual integer decision value, doubled to avoid halves. From (0,0) to (4,2) incMinor is 4,
  // incBoth is -4 and d starts at 0, which plots (0,0), (1,0), (2,1), (3,1), (4,2): below 1 the
  // walk goes straight on, otherwise it also steps sideways.
  long long incMinor = static_cast<long long>(std::trunc(2 * dMinor));
  long long incBoth = static_cast<long long>(std::trunc(2 * (dMinor - dMajor)));
  long long base = static_cast<long long>(std::trunc(2 * dMinor - dMajor));
  long long d = base;
  if (fractionalStart) {
    // A start partway across its pixel brings the first side step nearer: with incMinor 4, a
    // fraction of 0.5 adds 2 to d. Only the fraction on the minor axis counts.
    double frac = sMin - std::trunc(sMin);
    d = static_cast<long long>(std::trunc(frac * static_cast<double>(incMinor) +
                                          static_cast<double>(base)));
  }
  for (int m = major + 1; m <= eMaj; m++) {
    if (d < 1) {
      d += incMinor;
    } else {
      minor += step;
      d += incBoth;
      // Stops before plotting once a side step leaves the range between the two ends. Plots write
      // without a bounds test, so the walk has to stay within the box of the ends.
      if (minor < lowMin || minor > highMin || m < sMaj || m > eMaj)
        return;
    }
    emit(m, minor);
  }
}

} // namespace

void MemoryImage::DrawLine(double startX, double startY, double endX, double endY,
                           const Color& color, int drawMode) {
  // Level and upright lines become one-pixel-thick fills with both ends included: x from 2.9 to
  // 5.1 covers pixels 2 to 5, a width of 4. FillRect reports the change itself, hence the return,
  // and it treats the draw modes alike.
  if (startY == endY) {
    int x = static_cast<int>(std::trunc(std::min(startX, endX)));
    int y = static_cast<int>(std::trunc(startY));
    FillRect(Rect(x, y, static_cast<int>(std::trunc(std::max(startX, endX))) - x + 1, 1), color,
             drawMode);
    return;
  }
  if (startX == endX) {
    int x = static_cast<int>(std::trunc(startX));
    int y = static_cast<int>(std::trunc(std::min(startY, endY)));
    FillRect(Rect(x, y, 1, static_cast<int>(std::trunc(std::max(startY, endY))) - y + 1), color,
             drawMode);
    return;
  }
  assert(Inside(*this, Rect(static_cast<int>(startX), static_cast<int>(startY), 1, 1)) &&
         Inside(*this, Rect(static_cast<int>(endX), static_cast<int>(endY), 1, 1)));
  if (drawMode == DRAWMODE_NORMAL)
    DrawLineBresenham(startX, startY, endX, endY, color);
  else if (drawMode == DRAWMODE_ADDITIVE)
    DrawLineBresenhamAdditive(startX, startY, endX, endY, color);
  BitsChanged();
}

void MemoryImage::DrawLineBresenham(double x1, double y1, double x2, double y2,
                                    const Color& color) {
  uint32_t* bits = GetBits();
  if (!bits)
    return;
  int a = color.mAlpha;
  size_t pitch = static_cast<size_t>(mWidth);
  if (a == 255) {
    // Scaled as in the last step of the blended branch, so a channel of 255 is stored as 254 and
    // 100 stays 100.
    uint32_t word = Pack(255, (255 * color.mRed + 127) >> 8, (255 * color.mGreen + 127) >> 8,
                         (255 * color.mBlue + 127) >> 8);
    WalkLine(x1, y1, x2, y2, true, [&](int x, int y) {
      bits[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)] = word;
    });
  } else {
    // The colour's share is the same for every pixel and is worked out once. At alpha 128 a
    // channel of 200 contributes 100; over an old value of 100, which keeps 50, the pixel becomes
    // 150. The stored alpha is 255 whatever the pixel had before.
    int ia = 256 - a;
    int tr = ((((a * color.mRed + 128) >> 8) * 255 + 127) >> 8);
    int tg = ((((a * color.mGreen + 128) >> 8) * 255 + 127) >> 8);
    int tb = ((((a * color.mBlue + 128) >> 8) * 255 + 127) >> 8);
    WalkLine(x1, y1, x2, y2, true, [&](int x, int y) {
      uint32_t& p = bits[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)];
      uint32_t d = p;
      p = Pack(255, ((Red(d) * ia + 127) >> 8) + tr, ((Green(d) * ia + 127) >> 8) + tg,
               ((Blue(d) * ia + 127) >> 8) + tb);
    });
  }
}

void MemoryImage::DrawLineBresenhamAdditive(double x1, double y1, double x2, double y2,
                                            const Color& color) {
  uint32_t* bits = GetBits();
  if (!bits)
    return;
  size_t pitch = static_cast<size_t>(mWidth);
  // Alpha only scales what is added: 200 at alpha 128 adds 128 * 200 / 255 = 100.
  int kr = color.mAlpha * color.mRed / 255;
  int kg = color.mAlpha * color.mGreen / 255;
  int kb = color.mAlpha * color.mBlue / 255;
  // Starts without the fraction, so the path can differ by a pixel from that of a normal line
  // between the same ends. Each position is visited once, so nothing is added twice.
  WalkLine(x1, y1, x2, y2, false, [&](int x, int y) {
    uint32_t& p = bits[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)];
    uint32_t d = p;
    p = Pack(255, std::min(255, Red(d) + kr), std::min(255, Green(d) + kg),
             std::min(255, Blue(d) + kb));
  });
}

void MemoryImage::DrawLineAA(double startX, double startY, double endX, double endY,
                             const Color& color, int drawMode) {
  // Besides being sharp already, these lines would make one of the differences zero that
  // DrawLineAntiAliased divides by.
  if (startY == endY || startX == endX) {
    DrawLine(startX, startY, endX, endY, color, drawMode);
    return;
  }
  if (drawMode == DRAWMODE_NORMAL)
    DrawLineAntiAliased(startX, startY, endX, endY, color);
  BitsChanged();
}

void MemoryImage::DrawLineAntiAliased(double x1, double y1, double x2, double y2,
                                      const Color& color) {
  uint32_t* bits = GetBits();
  if (!bits)
    return;
  // Makes the walk run downwards, so y only ever grows and dy is not negative. Whole rows are
  // compared: two ends in the same row keep their order, and xdir covers both directions.
  if (std::trunc(y1) > std::trunc(y2)) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  int x1i = static_cast<int>(std::trunc(x1)), y1i = static_cast<int>(std::trunc(y1));
  int x2i = static_cast<int>(std::trunc(x2)), y2i = static_cast<int>(std::trunc(y2));
  int xdir = x2i >= x1i ? 1 : -1;
  int adx = std::abs(x2i - x1i);
  int dy = y2i - y1i;
  bool xMajor = adx >= dy;

  double rdx = x2 - x1, rdy = y2 - y1;
  // The position between two pixels, in units of 1/65536. It starts from the product of the
  // start's two fractions: 0.5 and 0.5 give 16384, so f is 64 and the first pixel gets coverage
  // 191.
  long long e = static_cast<long long>(
      std::trunc(std::fabs(y1 - std::trunc(y1)) * std::fabs(x1 - std::trunc(x1)) * 65536.0));
  // Very steep real slopes saturate: the accumulator steps at most once a pixel anyway.
  double slope = xMajor ? std::fabs(rdy / rdx) : std::fabs(rdx / rdy);
  long long g = static_cast<long long>(std::trunc(std::min(slope, 65536.0) * 65536.0));

  size_t pitch = static_cast<size_t>(mWidth);
  // With one added, full coverage at alpha 255 gives 256 * 255 >> 8 = 255, and zero coverage still
  // gives 0.
  int ca = color.mAlpha + 1;
  // The walk may run past the end points' rectangle; pixels outside the image are skipped.
  auto plot = [&](int x, int y, int coverage) {
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
      return;
    int as = (ca * coverage) >> 8;
    if (as <= 0)
      return;
    uint32_t& p = bits[static_cast<size_t>(y) * pitch + static_cast<size_t>(x)];
    p = OverPixel(p, color.mRed, color.mGreen, color.mBlue, as);
  };

  int x = x1i, y = y1i;
  int f = static_cast<int>((e >> 8) & 255);
  plot(x, y, 255 - f);
  // Counts the pixels along the major axis with both ends; the first is already plotted, so the
  // loop starts at 1.
  int majorLength = (xMajor ? adx : dy) + 1;
  for (int i = 1; i < majorLength; i++) {
    e += g;
    // A carry past one whole pixel becomes a step on the minor axis. With slope 0.5 from (0,0), g
    // is 32768: the first pass plots (1,0) with 127 and (1,1) with 128, and the second carries,
    // leaving e at 0 and plotting (2,1) with 255.
    if (e >= 0x10000) {
      e &= 0xFFFF;
      if (xMajor)
        y++;
      else
        x += xdir;
    }
    if (xMajor)
      x += xdir;
    else
      y++;
    f = static_cast<int>((e >> 8) & 255);
    plot(x, y, 255 - f);
    // The rest of the coverage goes to the neighbour on the side the line is heading for: the row
    // below, or the column in direction xdir. The two shares add up to 255.
    if (xMajor)
      plot(x, y + 1, f);
    else
      plot(x + xdir, y, f);
  }
  plot(x2i, y2i, 255 - f);
}

// ---------------------------------------------------------------- blits

void MemoryImage::Blit(Image* image, int x, int y, const Rect& srcRect, const Color& color,
                       int drawMode) {
  // Marked before the type is known, so a source of another kind counts as drawn even though
  // nothing is read from it and this image does not change.
  image->mDrawn = true;
  MemoryImage* src = dynamic_cast<MemoryImage*>(image);
  if (!src)
    return;
  assert(Inside(*src, srcRect) && Inside(*this, Rect(x, y, srcRect.mWidth, srcRect.mHeight)));
  if (drawMode == DRAWMODE_NORMAL)
    NormalBlit(src, x, y, srcRect, color);
  else if (drawMode == DRAWMODE_ADDITIVE)
    AdditiveBlit(src, x, y, srcRect, color);
  BitsChanged();
}

void MemoryImage::NormalBlit(MemoryImage* src, int x, int y, const Rect& srcRect,
                             const Color& color) {
  // Comes before SourceOf on purpose. When an image is drawn onto itself, GetBits may free the
  // palette that the source pointers would otherwise still refer to.
  uint32_t* bits = GetBits();
  if (!bits || srcRect.mWidth <= 0 || srcRect.mHeight <= 0)
    return;
  size_t pitch = static_cast<size_t>(mWidth);
  int w = srcRect.mWidth, h = srcRect.mHeight;

  // On an opaque destination the result alpha is 255 and the source alpha is itself the weight, so
  // no table is needed and whole runs can be copied or skipped.
  if (!mHasTrans && !mHasAlpha && color.IsWhite()) {
    const uint8_t* runs = src->GetAlphaRuns(); // commits the source's flags
    SourcePixels s = SourceOf(src);
    if (!s.Valid())
      return;
    // Flags set by hand need not agree with the pixels, so a forced source goes through the runs
    // instead. A palettized one does too, having no rows of words to copy.
    if (s.bits && !src->mForcedMode && !src->mHasTrans && !src->mHasAlpha) {
      // An opaque source is one run per row: a copy of the rows.
      Kernels::CopyRows(bits + static_cast<size_t>(y) * pitch + x, mWidth,
                        s.bits + static_cast<size_t>(srcRect.mY) * static_cast<size_t>(src->mWidth) +
                            srcRect.mX,
                        src->mWidth, w, h);
      return;
    }
    for (int j = 0; j < h; j++) {
      int sy = srcRect.mY + j;
      size_t srow = static_cast<size_t>(sy) * static_cast<size_t>(src->mWidth);
      uint32_t* drow = bits + static_cast<size_t>(y + j) * pitch + x;
      for (int i = 0; i < w;) {
        int sx = srcRect.mX + i;
        // Runs reach to the end of the image row, not of the source rectangle: a run of 40 with 10
        // pixels left to draw is cut to 10.
        int run = std::min<int>(runs[srow + static_cast<size_t>(sx)], w - i);
        uint32_t first = s.At(sx, sy);
        int a = Alpha(first);
        if (a == 255) {
          // Neighbouring opaque runs (cut at 255 pixels) go as one copy.
          while (i + run < w && Alpha(s.At(sx + run, sy)) == 255)
            run = std::min<int>(run + runs[srow + static_cast<size_t>(sx + run)], w - i);
          if (s.bits)
            std::memcpy(drow + i, s.bits + srow + static_cast<size_t>(sx),
                        sizeof(uint32_t) * static_cast<size_t>(run));
          else
            for (int k = 0; k < run; k++)
              drow[i + k] = s.At(sx + k, sy);
        } else if (a != 0) {
          for (int k = 0; k < run; k++) {
            uint32_t sp = s.At(sx + k, sy);
            uint32_t d = drow[i + k];
            // Blue is shifted in two parts and can come out one lower than the other channels.
            // With source 1, destination 1 and weight 128, red gives 256 >> 8 = 1 and blue gives 0
            // + 0. Joining the shifts would change drawn pixels.
            int wt = Alpha(sp), iw = 256 - wt;
            drow[i + k] = Pack(255, (Red(sp) * wt + Red(d) * iw) >> 8,
                               (Green(sp) * wt + Green(d) * iw) >> 8,
                               ((Blue(sp) * wt) >> 8) + ((Blue(d) * iw) >> 8));
          }
        }
        // For a transparent run this is all that happens: its pixels are passed over and the
        // destination is not touched.
        i += run;
      }
    }
    return;
  }

  // From here on the destination may have alpha of its own, so the over rule works out a new alpha
  // for each pixel.
  SourcePixels s = SourceOf(src);
  if (!s.Valid())
    return;

  // The kernel needs rows of words; a palettized source takes the loop below.
  if (color.IsWhite() && s.bits) {
    Kernels::BlitOverWhite(bits + static_cast<size_t>(y) * pitch + x, mWidth,
                           s.bits + static_cast<size_t>(srcRect.mY) * static_cast<size_t>(src->mWidth) +
                               srcRect.mX,
                           src->mWidth, w, h);
    return;
  }
  if (color.IsWhite()) {
    for (int j = 0; j < h; j++) {
      int sy = srcRect.mY + j;
      uint32_t* drow = bits + static_cast<size_t>(y + j) * pitch + x;
      for (int i = 0; i < w; i++) {
        uint32_t sp = s.At(srcRect.mX + i, sy);
        int as = Alpha(sp);
        // Skipping these also keeps OverAlpha within its range, which begins at 1.
        if (as == 0)
          continue;
        uint32_t d = drow[i];
        int a, wt;
        OverAlpha(Alpha(d), as, a, wt);
        int iw = 256 - wt;
        drow[i] = Pack(a, (Red(sp) * wt + Red(d) * iw) >> 8, (Green(sp) * wt + Green(d) * iw) >> 8,
                       ((Blue(sp) * wt) >> 8) + ((Blue(d) * iw) >> 8));
      }
    }
    return;
  }

  int ca = color.mAlpha;
  bool grey = IsGrey(color);
  int k = color.mRed, cr = color.mRed, cg = color.mGreen, cb = color.mBlue;
  for (int j = 0; j < h; j++) {
    int sy = srcRect.mY + j;
    uint32_t* drow = bits + static_cast<size_t>(y + j) * pitch + x;
    for (int i = 0; i < w; i++) {
      uint32_t sp = s.At(srcRect.mX + i, sy);
      // The two alphas multiply: 128 and 128 give 64. A colour alpha above 255 can push the
      // product past 255, and OverAlphaWide then takes the place of the table.
      int as = ca * Alpha(sp) / 255;
      if (as <= 0)
        continue;
      uint32_t d = drow[i];
      int a, wt;
      if (as <= 255)
        OverAlpha(Alpha(d), as, a, wt);
      else if (!OverAlphaWide(Alpha(d), as, a, wt))
        continue;
      int iw = 256 - wt;
      int sr = Red(sp), sg = Green(sp), sb = Blue(sp);
      int dr = Red(d), dg = Green(d), db = Blue(d);
      // The branches round at different points and cannot be merged without changing pixels. With
      // source 255, tint 128 and weight 255 over black, the grey branch gives 126, 127, 126 for
      // red, green and blue, and the coloured one gives 127 for all three.
      if (grey) {
        drow[i] = Pack(a, ((((sr * k) >> 8) * wt) + dr * iw) >> 8,
                       (((sg * wt * k) >> 8) + dg * iw) >> 8,
                       ((((sb * k) >> 8) * wt) >> 8) + ((db * iw) >> 8));
      } else {
        drow[i] = Pack(a, (sr * wt * cr + 256 * dr * iw) >> 16,
                       (((sg * wt * cg) >> 8) + dg * iw) >> 8,
                       ((sb * wt * cb) >> 16) + ((db * iw) >> 8));
      }
    }
  }
}

void MemoryImage::AdditiveBlit(MemoryImage* src, int x, int y, const Rect& srcRect,
                               const Color& color) {
  uint32_t* bits = GetBits();
  // Brings mHasAlpha up to date before it is read below.
  src->CommitBits();
  SourcePixels s = SourceOf(src);
  if (!bits || !s.Valid() || srcRect.mWidth <= 0 || srcRect.mHeight <= 0)
    return;
  size_t pitch = static_cast<size_t>(mWidth);
  // True only when some alpha lies between 1 and 254, or when set by hand. Otherwise the source
  // colours are added without looking at their alpha.
  bool srcAlpha = src->mHasAlpha;
  bool white = color.IsWhite();
  // The colour's alpha is folded into its channels once, so the loop below handles only the
  // source's own alpha.
  int kr = color.mAlpha * color.mRed / 255;
  int kg = color.mAlpha * color.mGreen / 255;
  int kb = color.mAlpha * color.mBlue / 255;
  if (white && s.bits) {
    Kernels::BlitAddWhite(bits + static_cast<size_t>(y) * pitch + x, mWidth,
                          s.bits + static_cast<size_t>(srcRect.mY) * static_cast<size_t>(src->mWidth) +
                              srcRect.mX,
                          src->mWidth, srcRect.mWidth, srcRect.mHeight, srcAlpha);
    return;
  }
  for (int j = 0; j < srcRect.mHeight; j++) {
    int sy = srcRect.mY + j;
    uint32_t* drow = bits + static_cast<size_t>(y + j) * pitch + x;
    for (int i = 0; i < srcRect.mWidth; i++) {
      uint32_t sp = s.At(srcRect.mX + i, sy);
      int sr = Red(sp), sg = Green(sp), sb = Blue(sp), as = Alpha(sp);
      int tr, tg, tb;
      if (white) {
        if (srcAlpha) {
          tr = (sr * as) >> 8;
          tg = (sg * as) >> 8;
          tb = (sb * as) >> 8;
        } else {
          tr = sr;
          tg = sg;
          tb = sb;
        }
      } else if (srcAlpha) {
        // Three factors of up to 255 stay below 2 to the power of 24, so the product fits an int.
        // Blue loses its low bits earlier: channel 2 with colour 255 and alpha 255 adds 1 to red
        // but 0 to blue.
        tr = (sr * kr * as) >> 16;
        tg = (sg * kg * as) >> 16;
        tb = (((kb * sb) >> 8) * as) >> 8;
      } else {
        tr = (sr * kr) >> 8;
        tg = (sg * kg) >> 8;
        tb = (sb * kb) >> 8;
      }
      uint32_t d = drow[i];
      // The sums stop at 255 instead of running into the next channel. The destination keeps its
      // alpha, unlike in the additive line, which stores 255.
      drow[i] = (d & 0xFF000000u) | (static_cast<uint32_t>(std::min(255, Red(d) + tr)) << 16) |
                (static_cast<uint32_t>(std::min(255, Green(d) + tg)) << 8) |
                static_cast<uint32_t>(std::min(255, Blue(d) + tb));
    }
  }
}

} // namespace Lumo
