// DDImage software drawing straight into the locked surface: fills, lines, the
// anti-aliased line, and the normal and additive blits.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/DDImage.h"
#include "graphics/DDImageSurface.h"
#include "graphics/DDInterface.h"
#include "graphics/MemoryImageKernels.h"

namespace Lumo {

using namespace SurfaceDraw;

namespace {

// The channel value of c for the surface channel index.
uint32_t Comp(const Color& c, int i) {
  return static_cast<uint32_t>(i == 0 ? c.mRed : i == 1 ? c.mGreen : c.mBlue);
}

// The line walk shared by the normal and additive lines.
template <class Plot> void WalkLine(double x1, double y1, double x2, double y2, Plot plot) {
  // The box of the two end points bounds the walk. Rounding in the integer error term can push the
  // minor axis too far, and the walk stops there instead of plotting outside the segment.
  double minX = std::min(x1, x2), maxX = std::max(x1, x2);
  double minY = std::min(y1, y2), maxY = std::max(y1, y2);
  double dx = x2 - x1, dy = y2 - y1;
  // Equal deltas go to the vertical branch, and so does a zero-length line, which plots its one
  // pixel and skips the loop.
  if (std::fabs(dx) > std::fabs(dy)) {
    double sx = x1, sy = y1, ex = x2;
    // Swapping the ends makes the major axis run upwards; both deltas are negated together, which
    // keeps the slope.
    if (dx < 0) {
      sx = x2;
      sy = y2;
      ex = x1;
      dx = -dx;
      dy = -dy;
    }
    int step = 1;
    if (dy < 0) {
      dy = -dy;
      step = -1;
    }
    int x = static_cast<int>(sx), y = static_cast<int>(sy);
    plot(x, y);
    // The fraction of the start point seeds the error term. From (0,0) to (4,2), e is 4, f is -4
    // and d starts at 0, so the walk plots (0,0), (1,0), (2,1), (3,1) and (4,2).
    double fy = sy - static_cast<int>(sy);
    int e = static_cast<int>(2 * dy);
    int f = static_cast<int>(2 * (dy - dx));
    int d = static_cast<int>(fy * e + static_cast<int>(2 * dy - dx));
    for (int X = static_cast<int>(sx) + 1; X <= ex; ++X) {
      if (d <= 0) {
        d += e;
      } else {
        y += step;
        // Checked just after a minor step, and before the plot, since that is when the pixel can
        // leave the box sideways.
        if (X < minX || y < minY || X > maxX || y > maxY)
          return;
        d += f;
      }
      plot(X, y);
    }
  } else {
    double sx = x1, sy = y1, ey = y2;
    // The same walk with the axes exchanged: y now advances by one per pixel and x follows the
    // error term.
    if (dy < 0) {
      sx = x2;
      sy = y2;
      ey = y1;
      dx = -dx;
      dy = -dy;
    }
    int step = 1;
    if (dx < 0) {
      dx = -dx;
      step = -1;
    }
    int x = static_cast<int>(sx), y = static_cast<int>(sy);
    plot(x, y);
    double fx = sx - static_cast<int>(sx);
    int e = static_cast<int>(2 * dx);
    int f = static_cast<int>(2 * (dx - dy));
    int d = static_cast<int>(fx * e + static_cast<int>(2 * dx - dy));
    for (int Y = static_cast<int>(sy + 1); Y <= ey; ++Y) {
      if (d <= 0) {
        d += e;
      } else {
        x += step;
        if (x < minX || Y < minY || x > maxX || Y > maxY)
          return;
        d += f;
      }
      plot(x, Y);
    }
  }
}

// Added values of the additive fill and line.
void AddedValues(const Surface& s, const Color& c, uint32_t t[3]) {
  // Alpha is applied at eight bits before the value is cut to the channel's width. Red 255 with
  // alpha 128 gives 128, and in a five-bit channel 128 >> 3 = 16 is added to each pixel.
  uint32_t a = static_cast<uint32_t>(c.mAlpha);
  for (int i = 0; i < 3; ++i) {
    int b = std::clamp(s.ch[i].bits, 0, 8);
    t[i] = ((a * Comp(c, i)) / 255) >> (8 - b);
  }
}

// Each channel is moved down to bit 0, added and passed through Clamp before it moves back; an
// unlimited sum could carry into the neighbouring channel.
uint32_t AddPixel(const Surface& s, uint32_t d, const uint32_t t[3]) {
  uint32_t out = 0;
  for (int i = 0; i < 3; ++i) {
    const Channel& ch = s.ch[i];
    out |= ch.Clamp(((d & ch.mask) >> ch.shift) + t[i]) << ch.shift;
  }
  return s.bpp == 16 ? out & 0xFFFF : out;
}

} // namespace

void DDImage::SoftFillRect(const Rect& rect, const Color& color) {
  if (mNoLock)
    return;
  GetSurface();
  if (!LockSurface())
    return;
  Surface s = Locked(*this);
  // At other depths nothing is written, but control still reaches the unlock at the end.
  if (s.bpp == 16 || s.bpp == 32) {
    uint32_t a = static_cast<uint32_t>(color.mAlpha);
    uint32_t src = 0;
    bool opaque = a == 255;
    // src holds the colour's share in native form, worked out once. For a translucent colour it is
    // already multiplied by alpha: at 16 bits, blue 255 with alpha 128 gives q = 128 and (129 *
    // 31) >> 8 = 15 in a five-bit channel.
    for (int i = 0; i < 3; ++i) {
      uint32_t m = s.ch[i].mask, v = Comp(color, i);
      // Using v + 1 at 16 bits makes 255 reach the full mask, as (m * 256) >> 8 is m, while 0
      // still gives 0.
      if (opaque)
        src |= s.bpp == 16 ? ((m * (v + 1)) >> 8) & m : ((m * v) >> 8) & m;
      else {
        uint32_t q = (v * a + (s.bpp == 16 ? 128 : 127)) >> 8;
        src |= (((q + 1) * m) >> 8) & m;
      }
    }
    if (s.bpp == 16)
      src &= 0xFFFF;
    // Clipping once here lets the row loops write through raw pointers without testing each pixel.
    Rect r = rect.Intersection(Rect(0, 0, s.width, s.height));
    // Source and destination weights add up to 256. Channels are scaled in place under their
    // masks; even 0xFF0000 * 256 still fits in 32 bits. With alpha 0, ia is 256 and src is 0, so
    // the pixel stays as it was.
    const uint32_t m0 = s.ch[0].mask, m1 = s.ch[1].mask, m2 = s.ch[2].mask, ia = 256 - a;
    for (int y = r.mY; y < r.mY + r.mHeight; ++y) {
      if (s.bpp == 16) {
        uint16_t* row = s.Row16(y) + r.mX;
        if (opaque) {
          std::fill(row, row + r.mWidth, static_cast<uint16_t>(src));
          continue;
        }
        for (int x = 0; x < r.mWidth; ++x) {
          uint32_t d = row[x];
          row[x] = static_cast<uint16_t>(src + ((((d & m0) * ia + m0) >> 8) & m0) +
                                         ((((d & m1) * ia + m1) >> 8) & m1) + ((((d & m2) * ia + m2) >> 8) & m2));
        }
      } else {
        uint32_t* row = s.Row32(y) + r.mX;
        if (opaque) {
          std::fill(row, row + r.mWidth, src);
          continue;
        }
        for (int x = 0; x < r.mWidth; ++x) {
          uint32_t d = row[x];
          row[x] = src + ((((d & m0) * ia) >> 8) & m0) + ((((d & m1) * ia) >> 8) & m1) + ((((d & m2) * ia) >> 8) & m2);
        }
      }
    }
  }
  UnlockSurface();
}

void DDImage::SoftFillRectAdditive(const Rect& rect, const Color& color) {
  if (mNoLock)
    return;
  GetSurface();
  if (!LockSurface())
    return;
  Surface s = Locked(*this);
  if (s.bpp == 16 || s.bpp == 32) {
    uint32_t t[3];
    AddedValues(s, color, t);
    // The rectangle is not clipped beforehand, so the test on each pixel is what keeps the writes
    // inside the surface.
    for (int y = rect.mY; y < rect.mY + rect.mHeight; ++y)
      for (int x = rect.mX; x < rect.mX + rect.mWidth; ++x)
        if (s.Inside(x, y))
          s.Put(x, y, AddPixel(s, s.Get(x, y), t));
  }
  UnlockSurface();
}

void DDImage::SoftDrawLine(double x1, double y1, double x2, double y2, const Color& color) {
  if (mNoLock)
    return;
  GetSurface();
  if (!LockSurface())
    return;
  Surface s = Locked(*this);
  if (s.bpp == 16 || s.bpp == 32) {
    uint32_t a = static_cast<uint32_t>(color.mAlpha);
    uint32_t src = 0;
    // Builds the alpha-weighted colour once in native form, adding half a mask for rounding; the
    // plot then has to weigh just the destination.
    for (int i = 0; i < 3; ++i) {
      uint32_t m = s.ch[i].mask, h = m >> 1, v = Comp(color, i);
      uint32_t q = a == 255 ? v : (v * a + 128) >> 8;
      src |= ((q * m + h) >> 8) & m;
    }
    WalkLine(x1, y1, x2, y2, [&](int x, int y) {
      // WalkLine knows nothing of the surface, so parts of the line that lie outside are dropped
      // here, pixel by pixel.
      if (!s.Inside(x, y))
        return;
      // An opaque line stores the colour directly and saves reading the surface.
      if (a == 255) {
        s.Put(x, y, src);
        return;
      }
      uint32_t d = s.Get(x, y), out = src;
      for (int i = 0; i < 3; ++i) {
        uint32_t m = s.ch[i].mask;
        out += (((d & m) * (256 - a) + (m >> 1)) >> 8) & m;
      }
      s.Put(x, y, out);
    });
  }
  UnlockSurface();
}

void DDImage::SoftDrawLineAdditive(double x1, double y1, double x2, double y2, const Color& color) {
  if (mNoLock)
    return;
  GetSurface();
  if (!LockSurface())
    return;
  Surface s = Locked(*this);
  if (s.bpp == 16 || s.bpp == 32) {
    uint32_t t[3];
    AddedValues(s, color, t);
    WalkLine(x1, y1, x2, y2, [&](int x, int y) {
      if (s.Inside(x, y))
        s.Put(x, y, AddPixel(s, s.Get(x, y), t));
    });
  }
  UnlockSurface();
}

void DDImage::SoftDrawLineAA(double x1, double y1, double x2, double y2, const Color& color) {
  GetSurface();
  if (!LockSurface())
    return;
  Surface s = Locked(*this);
  // This return comes after the lock has succeeded, so it has to unlock itself.
  if (s.bpp != 16 && s.bpp != 32) {
    UnlockSurface();
    return;
  }
  uint32_t c = 0;
  // Unlike in SoftDrawLine the colour is not multiplied by alpha here; alpha enters through the
  // weight of each pixel in blend.
  for (int i = 0; i < 3; ++i)
    c |= ((Comp(color, i) * s.ch[i].mask) >> 8) & s.ch[i].mask;
  uint32_t alpha = static_cast<uint32_t>(color.mAlpha);
  // A nonzero k allows one multiplication for all three channels of a 16-bit pixel, which Spread
  // sets apart with gaps between them. Zero sends blend to the loop over the channel masks.
  uint32_t k = s.bpp == 16 ? s.SpreadK() : 0;
  auto blend = [&](int x, int y, uint32_t w0) {
    // Every pixel is checked: the walk's rounding may step one past its end.
    if (!s.Inside(x, y))
      return;
    // Coverage and alpha become one weight out of 256. With w0 = 200 and alpha 127, w is (200 *
    // 128) >> 8 = 100 and the destination keeps 156.
    uint32_t w = alpha == 255 ? w0 : (w0 * (alpha + 1)) >> 8;
    uint32_t iw = 256 - w;
    uint32_t d = s.Get(x, y);
    if (s.bpp == 32) {
      uint32_t out = 0;
      for (int sh = 0; sh <= 16; sh += 8)
        out |= ((((d >> sh) & 0xFF) * iw + ((c >> sh) & 0xFF) * w) >> 8) << sh;
      s.Put(x, y, out);
    } else if (k) {
      // Weights are cut to steps of 1/32 so that the products fit into the gaps between the spread
      // channels: 100 and 156 become 12 and 19.
      uint32_t out = Fold((((w >> 3) * Spread(c, k)) >> 5) & k) +
                     Fold(((Spread(d, k) * ((256 - w) >> 3)) >> 5) & k);
      s.Put(x, y, out & 0xFFFF);
    } else {
      uint32_t out = 0;
      for (int i = 0; i < 3; ++i) {
        uint32_t m = s.ch[i].mask;
        out |= (((d & m) * iw + (c & m) * w) >> 8) & m;
      }
      s.Put(x, y, out);
    }
  };
  int X1 = static_cast<int>(x1), Y1 = static_cast<int>(y1);
  int X2 = static_cast<int>(x2), Y2 = static_cast<int>(y2);
  // Sorting the ends by y means that y can just grow, so xStep alone carries a direction.
  if (Y1 > Y2) {
    std::swap(X1, X2);
    std::swap(Y1, Y2);
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  int DX = X2 - X1, DY = Y2 - Y1;
  double fdx = x2 - x1, fdy = y2 - y1;
  int xStep = 1;
  if (DX < 0) {
    DX = -DX;
    fdx = -fdx;
    xStep = -1;
  }
  // The error is a fraction of a pixel in 65536ths. A start on whole coordinates gives 0 and thus
  // full weight 255; a start at (0.5, 0.5) gives 16384 and a first weight of 255 - 64 = 191.
  uint32_t err = static_cast<uint32_t>(std::fabs(x1 - X1) * std::fabs(y1 - Y1) * 65536.0);
  bool shallow = DX >= DY;
  int count = shallow ? DX : DY;
  // The step comes from the size of the minor delta (the walk fixes its direction),
  // kept within one pixel per step, so the error never runs backwards.
  double major = std::fabs(shallow ? fdx : fdy), minor = std::fabs(shallow ? fdy : fdx);
  // The longer axis is picked from truncated ends but the ratio from the exact ones, so it can
  // exceed 1: from (0.9, 0) to (1, 0.9) it is about 9, and the clamp makes it 1. The test on major
  // covers a line of no length.
  double ratio = major > 0 ? minor / major : 0.0;
  uint32_t step = static_cast<uint32_t>(std::clamp(65536.0 * ratio, 0.0, 65536.0));
  int x = X1, y = Y1;
  blend(x, y, 255 - ((err >> 8) & 255));
  // When both ends truncate to the same pixel it has been drawn already; blending it again would
  // make it too strong.
  if (count > 0) {
    for (int i = 0; i < count - 1; ++i) {
      err += step;
      // One carry is enough, because err is below 65536 before the addition and step is at most
      // 65536.
      if (err >= 65536) {
        err &= 65535;
        if (shallow)
          ++y;
        else
          x += xStep;
      }
      if (shallow)
        x += xStep;
      else
        ++y;
      // The nearer the line is to the next pixel on the minor axis, the less this one gets. A step
      // of 32768 leaves 127 here and 128 for the neighbour, and the next step carries.
      uint32_t w0 = 255 - ((err >> 8) & 255);
      blend(x, y, w0);
      if (shallow) {
        if (y < s.height - 1)
          blend(x, y + 1, 255 - w0);
      } else if (x + xStep >= 0 && x + xStep <= s.width - 1) {
        blend(x + xStep, y, 255 - w0);
      }
    }
    // The end is drawn at its own truncated coordinates, not at the walk's position, so rounding
    // along the way cannot move it.
    blend(X2, Y2, 255 - ((err >> 8) & 255));
  }
  UnlockSurface();
}

void DDImage::SoftDrawLineAAAdditive(double, double, double, double, const Color&) {}

// ---- Blits ----

namespace {

// A borrowed view of the source's native words: the pointers belong to the image, and nothing here
// frees them. The top byte of a word is the alpha that the walks test.
struct BlitSource {
  MemoryImage* image = nullptr;
  const uint32_t* native = nullptr;
  const uint8_t* indices = nullptr; // palettized: native holds one word per entry
  int width = 0;
  // Does no bounds check; the blits rely on BlitInside having accepted the rectangle first.
  uint32_t Word(int x, int y) const {
    size_t i = static_cast<size_t>(y) * width + x;
    return indices ? native[indices[i]] : native[i];
  }
};

bool PrepareSource(MemoryImage* src, const NativeDisplay* display, BlitSource& out) {
  out.image = src;
  out.width = src->mWidth;
  out.native = src->GetNativeData(display);
  // Null indices tell Word and the fast routes that native holds one word per pixel.
  out.indices = src->mColorTable ? src->mColorIndices : nullptr;
  return out.native != nullptr;
}

// Whether the source rectangle lies inside the source and the destination rectangle
// inside the surface.
bool BlitInside(const Surface& s, const MemoryImage* src, int x, int y, const Rect& r) {
  // Blits are not clipped here: one that sticks out on any side is dropped whole, as are empty
  // rectangles.
  return r.mWidth > 0 && r.mHeight > 0 && r.mX >= 0 && r.mY >= 0 && r.mX + r.mWidth <= src->mWidth &&
         r.mY + r.mHeight <= src->mHeight && x >= 0 && y >= 0 && x + r.mWidth <= s.width &&
         y + r.mHeight <= s.height;
}

// The rows of a white blit by alpha runs: neighbouring runs that start opaque go as
// one copy, neighbouring runs that start translucent as one blend, and transparent
// runs are passed over.
template <typename RowOf, typename Copy, typename Blend>
void WhiteRunRows(const BlitSource& bs, const uint8_t* runs, int runPitch, const Rect& srcRect, RowOf rowOf,
                  Copy copy, Blend blend) {
  const int w = srcRect.mWidth;
  for (int j = 0; j < srcRect.mHeight; ++j) {
    const int sy = srcRect.mY + j;
    const uint32_t* from = bs.native + static_cast<size_t>(sy) * bs.width + srcRect.mX;
    const uint8_t* rowRuns = runs + static_cast<size_t>(sy) * runPitch + srcRect.mX;
    auto* to = rowOf(j);
    // A stored run of 0 counts as 1, or the loop would not advance, and a run reaching past the
    // rectangle is cut. With w = 10 and i = 8, a run of 5 becomes 2.
    auto runAt = [&](int i) { return std::min<int>(std::max<int>(rowRuns[i], 1), w - i); };
    for (int i = 0; i < w;) {
      // The first pixel's alpha stands for its whole run, so the rest of the run is not tested.
      const uint32_t na = from[i] >> 24;
      int r = runAt(i);
      if (na == 255) {
        // Joining neighbouring runs of the same kind gives longer rows per call and does not
        // change which pixels are written.
        while (i + r < w && (from[i + r] >> 24) == 255)
          r += runAt(i + r);
        copy(to + i, from + i, r);
      } else if (na != 0) {
        while (i + r < w && (from[i + r] >> 24) != 0 && (from[i + r] >> 24) != 255)
          r += runAt(i + r);
        blend(to + i, from + i, r);
      }
      i += r;
    }
  }
}


} // namespace

void DDImage::SoftBlit(Image* image, int x, int y, const Rect& srcRect, const Color& color) {
  // Set before the checks below, so an image counts as drawn even when the blit then writes
  // nothing. A null image fails the cast and returns.
  if (image)
    image->mDrawn = true;
  auto* src = dynamic_cast<MemoryImage*>(image);
  if (!src)
    return;
  auto* srcDD = dynamic_cast<DDImage*>(image);
  src->CommitBits();
  bool white = color.IsWhite();
  bool srcSurface = srcDD && srcDD->mSurface;
  // This route reads the image's ARGB bits or palette directly and so needs neither native data
  // nor alpha runs. A tint or a source surface leads to the routes below.
  if (src->mIsVolatile && !srcSurface && !mNoLock && white) {
    // Direct blend of the ARGB pixels.
    GetSurface();
    if (!LockSurface())
      return;
    Surface s = Locked(*this);
    const uint32_t* bits = src->mColorTable ? nullptr : src->ReadBits();
    const uint32_t* palette = src->mColorTable;
    const uint8_t* indices = src->mColorIndices;
    if ((bits || (palette && indices)) && (s.bpp == 16 || s.bpp == 32) && BlitInside(s, src, x, y, srcRect)) {
      uint32_t k = s.bpp == 16 ? s.SpreadK() : 0;
      for (int j = 0; j < srcRect.mHeight; ++j)
        for (int i = 0; i < srcRect.mWidth; ++i) {
          size_t si = static_cast<size_t>(srcRect.mY + j) * src->mWidth + srcRect.mX + i;
          uint32_t p = bits ? bits[si] : palette[indices[si]];
          uint32_t a = p >> 24;
          uint32_t d = s.Get(x + i, y + j), out = 0;
          if (s.bpp == 16 && gDisplayRGBOrdered && k) {
            // Spreads the ARGB pixel straight into the layout that k describes. In both layouts
            // green goes to the upper half, with red and blue below it, leaving room for a
            // five-bit weight.
            uint32_t sp = k == 0x7E0F81Fu ? ((p & 0xFC00) << 11) + ((p >> 3) & 0x1F) + ((p >> 8) & 0xF800)
                                          : ((p >> 3) & 0x1F) + ((p >> 9) & 0x7C00) + ((p & 0xF800) << 10);
            uint32_t dp = Spread(d, k);
            // Where the destination is brighter, the unsigned difference wraps around; adding dp
            // back and masking with k leaves the mixed channels. An alpha of 128 gives weight 16
            // of 32, halfway.
            out = Fold(((((sp - dp) * (a >> 3)) >> 5) + dp) & k);
          } else if (s.bpp == 32 && gDisplayRGBOrdered) {
            // Red and blue share one multiplication because eight free bits lie between them;
            // green is done by itself.
            uint32_t rb = ((((p & 0xFF00FF) - (d & 0xFF00FF)) * a) >> 8) + (d & 0xFF00FF);
            uint32_t g = ((((p & 0xFF00) - (d & 0xFF00)) * a) >> 8) + (d & 0xFF00);
            out = (rb & 0xFF00FF) | (g & 0xFF00);
          } else {
            for (int c = 0; c < 3; ++c) {
              uint32_t m = s.ch[c].mask;
              uint32_t sc = (p >> (16 - 8 * c)) & 0xFF;
              // At 16 bits the full product sc * a * m fits in 32 bits. With eight-bit channels up
              // to 0xFF0000 it would overflow, so sc * a is reduced by 8 bits first.
              if (s.bpp == 16)
                out += (((d & m) * (256 - a) + ((sc * a * m) >> 8) + (m >> 1)) >> 8) & m;
              else
                out += (((d & m) * (256 - a) + ((sc * a) >> 8) * m + (m >> 1)) >> 8) & m;
            }
          }
          s.Put(x + i, y + j, out);
        }
    }
    UnlockSurface();
    return;
  }
  // Placed before the mNoLock test because it needs no lock here. Source and destination have the
  // same size, so nothing is stretched.
  if (!src->mHasAlpha && white && srcSurface && (mVideoMemory || !srcDD->mVideoMemory)) {
    SurfaceBlt(srcDD, RECT{x, y, x + srcRect.mWidth, y + srcRect.mHeight},
               RECT{srcRect.mX, srcRect.mY, srcRect.mX + srcRect.mWidth, srcRect.mY + srcRect.mHeight});
    return;
  }
  if (mNoLock)
    return;
  if (!src->mHasAlpha && white) {
    // Plain copy, keyed by alpha 0.
    GetSurface();
    if (!LockSurface())
      return;
    Surface s = Locked(*this);
    BlitSource bs;
    if (PrepareSource(src, mDDInterface, bs) && (s.bpp == 16 || s.bpp == 32) &&
        BlitInside(s, src, x, y, srcRect)) {
      bool trans = src->mHasTrans;
      if (!bs.indices && !trans) {
        // Every pixel is written: whole rows of native words, with no test per pixel.
        for (int j = 0; j < srcRect.mHeight; ++j) {
          const uint32_t* from = bs.native + static_cast<size_t>(srcRect.mY + j) * bs.width + srcRect.mX;
          if (s.bpp == 16) {
            Kernels::NarrowRow16(s.Row16(y + j) + x, from, srcRect.mWidth);
          } else {
            std::memcpy(s.Row32(y + j) + x, from, sizeof(uint32_t) * static_cast<size_t>(srcRect.mWidth));
          }
        }
      } else {
        for (int j = 0; j < srcRect.mHeight; ++j)
          for (int i = 0; i < srcRect.mWidth; ++i) {
            uint32_t n = bs.Word(srcRect.mX + i, srcRect.mY + j);
            // Alpha 0 marks a hole that keeps the destination; the test is needed just for images
            // with transparent pixels.
            if (trans && (n >> 24) == 0)
              continue;
            s.Put(x + i, y + j, s.bpp == 16 ? (n & 0xFFFF) : n);
          }
      }
    }
    UnlockSurface();
    return;
  }
  RunWalk(src, x, y, srcRect, color, false);
}

void DDImage::SoftBlitMirrored(Image* image, int x, int y, const Rect& srcRect, const Color& color) {
  if (image)
    image->mDrawn = true;
  auto* src = dynamic_cast<MemoryImage*>(image);
  if (!src)
    return;
  src->CommitBits();
  if (mNoLock)
    return;
  RunWalk(src, x, y, srcRect, color, true);
}

void DDImage::RunWalk(MemoryImage* src, int x, int y, const Rect& srcRect, const Color& color, bool mirrored) {
  GetSurface();
  if (!LockSurface())
    return;
  Surface s = Locked(*this);
  BlitSource bs;
  const uint8_t* runs = nullptr;
  // runs stays null both when there is no native data and when there are no runs, so the single
  // test below covers both.
  if (PrepareSource(src, mDDInterface, bs))
    runs = src->GetAlphaRuns();
  if (!runs || (s.bpp != 16 && s.bpp != 32) || !BlitInside(s, src, x, y, srcRect)) {
    UnlockSurface();
    return;
  }
  bool white = color.IsWhite();
  uint32_t a = static_cast<uint32_t>(color.mAlpha);
  // Tint and alpha merge into one factor per channel: red 200 with alpha 128 gives 25600 / 255 =
  // 100.
  uint32_t kc[3] = {0, 0, 0};
  for (int c = 0; c < 3; ++c)
    kc[c] = (Comp(color, c) * a) / 255;
  // Equal factors allow the spread multiplication, which scales all channels by the same amount.
  bool grey = !white && kc[0] == kc[1] && kc[1] == kc[2];
  uint32_t k = s.bpp == 16 ? s.SpreadK() : 0;
  // With a translucent tint even opaque pixels must let the destination show, so they go through
  // blend.
  bool blendOpaque = !white && a < 255;

  auto opaque = [&](uint32_t n, uint32_t d) -> uint32_t {
    (void)d;
    if (s.bpp == 16) {
      uint32_t N = n & 0xFFFF;
      if (white)
        return N;
      if (grey && k)
        return Fold(((Spread(N, k) * (kc[0] >> 3)) >> 5) & k);
      uint32_t out = 0;
      for (int c = 0; c < 3; ++c)
        out |= (((N & s.ch[c].mask) * kc[c]) >> 8) & s.ch[c].mask;
      return out;
    }
    if (white)
      return n;
    if (grey)
      return (((n & 0xFF00FF) * kc[0] >> 8) & 0xFF00FF) + (((n & 0xFF00) * kc[0] >> 8) & 0xFF00);
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c)
      out |= (((n & s.ch[c].mask) * kc[c]) >> 8) & s.ch[c].mask;
    return out;
  };
  auto blend = [&](uint32_t n, uint32_t d) -> uint32_t {
    uint32_t na = n >> 24;
    // iw is what the destination keeps. Pixel alpha 128 under tint alpha 128 gives 16384 / 255 =
    // 64, so iw is 192.
    uint32_t iw = white ? 256 - na : 256 - (na * a) / 255;
    if (s.bpp == 16) {
      uint32_t N = n & 0xFFFF;
      // The native word is added without being scaled by its alpha, so its colour must already be
      // multiplied by it.
      if (white) {
        if (k)
          return (Fold(((Spread(d, k) * ((256 - na) >> 3)) >> 5) & k) + N) & 0xFFFF;
        uint32_t out = N;
        for (int c = 0; c < 3; ++c)
          out += (((d & s.ch[c].mask) * (256 - na)) >> 8) & s.ch[c].mask;
        return out & 0xFFFF;
      }
      if (grey && k)
        return Fold(((Spread(N, k) * (kc[0] >> 3) + Spread(d, k) * (iw >> 3)) >> 5) & k);
      uint32_t out = 0;
      for (int c = 0; c < 3; ++c) {
        uint32_t m = s.ch[c].mask;
        out += (((d & m) * iw + (N & m) * kc[c]) >> 8) & m;
      }
      return out & 0xFFFF;
    }
    if (white)
      return (((d & 0xFF00FF) * (256 - na) >> 8) & 0xFF00FF) + (((d & 0xFF00) * (256 - na) >> 8) & 0xFF00) + n;
    if (grey)
      return ((((d & 0xFF00FF) * iw + (n & 0xFF00FF) * kc[0]) >> 8) & 0xFF00FF) +
             ((((d & 0xFF00) * iw + (n & 0xFF00) * kc[0]) >> 8) & 0xFF00);
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
      uint32_t m = s.ch[c].mask;
      out += (((d & m) * iw + (n & m) * kc[c]) >> 8) & m;
    }
    return out;
  };

  // Palettized sources need a lookup per pixel and mirrored ones a reversed order, so both use the
  // loop below, as do 16-bit layouts without a spread mask.
  if (white && !mirrored && !bs.indices && ((s.bpp == 16 && k) || s.bpp == 32)) {
    // The usual sprite: the same arithmetic as below on rows of native words,
    // opaque runs copied whole and translucent spans blended a row at a time.
    if (s.bpp == 16)
      WhiteRunRows(bs, runs, src->mWidth, srcRect, [&](int j) { return s.Row16(y + j) + x; },
                   [](uint16_t* to, const uint32_t* from, int n) { Kernels::NarrowRow16(to, from, n); },
                   [k](uint16_t* to, const uint32_t* from, int n) { Kernels::BlendRow16White(to, from, n, k); });
    else
      WhiteRunRows(bs, runs, src->mWidth, srcRect, [&](int j) { return s.Row32(y + j) + x; },
                   [](uint32_t* to, const uint32_t* from, int n) {
                     std::memcpy(to, from, sizeof(uint32_t) * static_cast<size_t>(n));
                   },
                   [](uint32_t* to, const uint32_t* from, int n) { Kernels::BlendRow32White(to, from, n); });
    UnlockSurface();
    return;
  }

  for (int j = 0; j < srcRect.mHeight; ++j) {
    int sy = srcRect.mY + j, dy = y + j;
    int remaining = srcRect.mWidth, i = 0;
    while (remaining > 0) {
      int sx = srcRect.mX + i;
      int r = std::min<int>(std::max<int>(runs[static_cast<size_t>(sy) * src->mWidth + sx], 1), remaining);
      uint32_t first = bs.Word(sx, sy);
      uint32_t na = first >> 24;
      // Transparent runs are skipped whole, without reading the surface.
      if (na != 0) {
        for (int p = 0; p < r; ++p) {
          // For x = 10 and a width of 4, mirroring sends source column 0 to 13 and column 3 to 10.
          int dx = mirrored ? x + srcRect.mWidth - 1 - (i + p) : x + i + p;
          uint32_t n = bs.Word(sx + p, sy);
          uint32_t d = s.Get(dx, dy);
          // The choice is made from the run's first pixel, while blend takes each pixel's own
          // alpha.
          bool asOpaque = na == 255 && !blendOpaque;
          s.Put(dx, dy, asOpaque ? opaque(n, d) : blend(n, d));
        }
      }
      remaining -= r;
      i += r;
    }
  }
  UnlockSurface();
}

void DDImage::SoftBlitAdditive(Image* image, int x, int y, const Rect& srcRect, const Color& color) {
  if (image)
    image->mDrawn = true;
  if (mNoLock)
    return;
  auto* src = dynamic_cast<MemoryImage*>(image);
  if (!src)
    return;
  AdditiveWalk(src, x, y, srcRect, color, false);
}

void DDImage::SoftBlitMirroredAdditive(Image* image, int x, int y, const Rect& srcRect, const Color& color) {
  if (image)
    image->mDrawn = true;
  if (mNoLock)
    return;
  auto* src = dynamic_cast<MemoryImage*>(image);
  if (!src)
    return;
  AdditiveWalk(src, x, y, srcRect, color, true);
}

void DDImage::AdditiveWalk(MemoryImage* src, int x, int y, const Rect& srcRect, const Color& color,
                           bool mirrored) {
  if (!LockSurface())
    return;
  Surface s = Locked(*this);
  BlitSource bs;
  bool ok = PrepareSource(src, mDDInterface, bs);
  src->CommitBits();
  const uint8_t* runs = ok ? src->GetAdditiveRuns(mDDInterface) : nullptr;
  if (!runs || (s.bpp != 16 && s.bpp != 32) || !BlitInside(s, src, x, y, srcRect)) {
    UnlockSurface();
    return;
  }
  bool white = color.IsWhite();
  uint32_t a = static_cast<uint32_t>(color.mAlpha);
  uint32_t kc[3];
  for (int c = 0; c < 3; ++c)
    kc[c] = (Comp(color, c) * a) / 255;
  for (int j = 0; j < srcRect.mHeight; ++j) {
    int sy = srcRect.mY + j, dy = y + j;
    int remaining = srcRect.mWidth, i = 0;
    while (remaining > 0) {
      int sx = srcRect.mX + i;
      int r = std::min<int>(std::max<int>(runs[static_cast<size_t>(sy) * src->mWidth + sx], 1), remaining);
      // Black adds nothing, so a run that starts with no colour bits is skipped; the alpha byte
      // plays no part.
      if ((bs.Word(sx, sy) & 0xFFFFFF) != 0) {
        for (int p = 0; p < r; ++p) {
          int dx = mirrored ? x + srcRect.mWidth - 1 - (i + p) : x + i + p;
          uint32_t n = bs.Word(sx + p, sy), d = s.Get(dx, dy), out = 0;
          for (int c = 0; c < 3; ++c) {
            const Channel& ch = s.ch[c];
            uint32_t nv = (n & ch.mask) >> ch.shift, dv = (d & ch.mask) >> ch.shift;
            // White skips the scaling, since a factor of 255 would turn a channel value of 31 into
            // (31 * 255) >> 8 = 30. With factor 128, a source of 20 over 25 gives 10 + 25 = 35,
            // too much for five bits, hence Clamp before the shift.
            out |= ch.Clamp(white ? dv + nv : ((nv * kc[c]) >> 8) + dv) << ch.shift;
          }
          s.Put(dx, dy, s.bpp == 16 ? out & 0xFFFF : out);
        }
      }
      remaining -= r;
      i += r;
    }
  }
  UnlockSurface();
}

} // namespace Lumo
