// Surface drawing in each display format: one test body runs over 5-6-5, 5-5-5 and
// X8R8G8B8 for every fill, line, rectangle and blit, and for the draw dispatch. The
// expected pixels come from the memory image's result where both ways give the same
// pixels, else from the pixel formulas, worked out here per channel from the masks.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "DisplayFixture.h"
#include "core/Matrix3.h"
#include "rasteriser/TriVertex.h"
#include "rasteriser/TriangleFiller.h"

using namespace Lumo;
using LumoTest::Desk;

namespace {

// A surface format as the formulas see it: channel masks, bit counts and shifts.
struct Fmt {
  int bpp;
  uint32_t m[3];
  int bits[3];
  int shift[3];
  // Selects green in the upper half of a word and red and blue in the lower, with at least five
  // clear bits above each field, so that all three can be multiplied by a weight of up to 32 at
  // once. Zero for 32 bits, where no formula reads it.
  uint32_t K; // the spread constant of the 16-bit forms
};

Fmt FormatOf(Desk d) {
  switch (d) {
  case Desk::R565:
    return {16, {0xF800, 0x07E0, 0x001F}, {5, 6, 5}, {11, 5, 0}, 0x7E0F81Fu};
  case Desk::R555:
    return {16, {0x7C00, 0x03E0, 0x001F}, {5, 5, 5}, {10, 5, 0}, 0x3E07C1Fu};
  default:
    return {32, {0xFF0000, 0xFF00, 0xFF}, {8, 8, 8}, {16, 8, 0}, 0};
  }
}

uint32_t Byte(uint32_t argb, int c) { return (argb >> (16 - 8 * c)) & 0xFF; }
uint32_t Comp(const Color& col, int c) {
  return static_cast<uint32_t>(c == 0 ? col.mRed : c == 1 ? col.mGreen : col.mBlue);
}

// An ARGB pixel as the surface stores it: each channel truncated to its bits.
uint32_t Quant(const Fmt& f, uint32_t argb) {
  uint32_t v = 0;
  // For 0xFF8040C0 in 5-6-5: 0x80 >> 3 = 16, 0x40 >> 2 = 16 and 0xC0 >> 3 = 24 give 0x8000 |
  // 0x0200 | 0x18 = 0x8218. The alpha is dropped.
  for (int c = 0; c < 3; ++c)
    v |= ((Byte(argb, c) >> (8 - f.bits[c])) << f.shift[c]) & f.m[c];
  return v;
}

// Puts a copy of the pixel in each half and keeps green from the upper one, red and blue from the
// lower: 0x8218 becomes 0x02008018 in 5-6-5. Fold brings the halves together again.
uint32_t Spread(uint32_t p, uint32_t k) { return ((p << 16) | p) & k; }
uint32_t Fold(uint32_t q) { return (q | (q >> 16)) & 0xFFFF; }
uint32_t Low(const Fmt& f, uint32_t v) { return f.bpp == 16 ? v & 0xFFFF : v; }
uint32_t Sat(const Fmt& f, int c, uint32_t v) { return std::min(v, (1u << f.bits[c]) - 1); }

// ---- The formulas, one per primitive ----

uint32_t FillPixel(const Fmt& f, const Color& col, uint32_t d) {
  // Blends with the destination weighted 256 - a, and the rounding depends on the depth. An opaque
  // colour ignores the destination altogether; alpha 0 gives it the weight 256 and adds nothing,
  // so the pixel stays as it was.
  uint32_t a = static_cast<uint32_t>(col.mAlpha), out = 0, S = 0;
  for (int c = 0; c < 3; ++c) {
    uint32_t M = f.m[c], v = Comp(col, c);
    if (a == 255) {
      // The two depths scale differently: white becomes 255 + 1 = 256 in 16 bits and fills the
      // whole mask, but 255 * 255 >> 8 = 254 in 32 bits, so an opaque white fill reads 0xFEFEFE
      // there.
      out |= f.bpp == 16 ? ((M * (v + 1)) >> 8) & M : ((M * v) >> 8) & M;
      continue;
    }
    // White at alpha 128 shows the rounding term: (32640 + 128) >> 8 = 128 in 16 bits and (32640 +
    // 127) >> 8 = 127 in 32 bits.
    uint32_t q = (v * a + (f.bpp == 16 ? 128 : 127)) >> 8;
    S += (((q + 1) * M) >> 8) & M;
  }
  if (a == 255)
    return out;
  S = Low(f, S);
  for (int c = 0; c < 3; ++c) {
    uint32_t M = f.m[c];
    S += ((((d & M) * (256 - a) + (f.bpp == 16 ? M : 0)) >> 8) & M);
  }
  return Low(f, S);
}

uint32_t AddLight(const Fmt& f, const Color& col, uint32_t d) {
  uint32_t out = 0, a = static_cast<uint32_t>(col.mAlpha);
  for (int c = 0; c < 3; ++c) {
    // The light is scaled by alpha in 8 bits and only then cut to the channel's width: red 200 at
    // alpha 128 is 100, which adds 100 >> 3 = 12 to a five-bit field. Sat keeps a full channel
    // from spilling into its neighbour.
    uint32_t t = ((a * Comp(col, c)) / 255) >> (8 - f.bits[c]);
    out |= Sat(f, c, ((d & f.m[c]) >> f.shift[c]) + t) << f.shift[c];
  }
  return out;
}

uint32_t LinePixel(const Fmt& f, const Color& col, uint32_t d) {
  uint32_t a = static_cast<uint32_t>(col.mAlpha), out = 0;
  for (int c = 0; c < 3; ++c) {
    uint32_t M = f.m[c], h = M >> 1, v = Comp(col, c);
    // Unlike a fill, a line rounds with half the mask. Opaque white in 5-6-5 therefore comes out
    // one step short in each channel, 30, 62 and 30, or 0xF7DE.
    uint32_t q = a == 255 ? v : (v * a + 128) >> 8;
    out += ((q * M + h) >> 8) & M;
    if (a != 255)
      out += (((d & M) * (256 - a) + h) >> 8) & M;
  }
  return Low(f, out);
}

uint32_t AAPixel(const Fmt& f, const Color& col, uint32_t d, uint32_t w0) {
  uint32_t a = static_cast<uint32_t>(col.mAlpha);
  // w0 is the pixel's coverage from 0 to 255, reduced by the colour's alpha: 255 at alpha 100
  // becomes 255 * 101 >> 8 = 100. A weight of 0 gives the destination's channels back unchanged at
  // either depth.
  uint32_t w = a == 255 ? w0 : (w0 * (a + 1)) >> 8, iw = 256 - w, c = 0;
  for (int ch = 0; ch < 3; ++ch)
    c |= ((Comp(col, ch) * f.m[ch]) >> 8) & f.m[ch];
  if (f.bpp == 32) {
    uint32_t out = 0;
    for (int sh = 0; sh <= 16; sh += 8)
      out |= ((((d >> sh) & 0xFF) * iw + ((c >> sh) & 0xFF) * w) >> 8) << sh;
    return out;
  }
  // Both weights are cut to five bits separately, so they may add up to less than 32: w = 127
  // gives 15 and 129 >> 3 = 16, a sum of 31.
  return Low(f, Fold((((w >> 3) * Spread(c, f.K)) >> 5) & f.K) +
                    Fold(((Spread(d, f.K) * ((256 - w) >> 3)) >> 5) & f.K));
}

uint32_t CoveragePixel(const Fmt& f, const Color& col, uint32_t d, uint32_t cover) {
  // The + 1 lets full coverage keep the whole alpha, 256 * 255 >> 8 = 255, while coverage 0 gives
  // 255 >> 8 = 0 and leaves the pixel alone. Even at 255 the destination retains a weight of 1.
  uint32_t a = ((cover + 1) * static_cast<uint32_t>(col.mAlpha)) >> 8, out = 0;
  for (int c = 0; c < 3; ++c) {
    uint32_t M = f.m[c], packed = ((M * Comp(col, c)) >> 8) & M;
    out |= (((d & M) * (256 - a) + packed * a) >> 8) & M;
  }
  return out;
}

// The run walk of the normal blit, for a native source word n over d.
uint32_t WalkPixel(const Fmt& f, const Color& col, uint32_t n, uint32_t d) {
  // The source channels are never multiplied by na below; only the destination is scaled, by 256 -
  // na or its tinted form. The formulas thus take n as already scaled by its own alpha, with that
  // alpha in the top byte.
  uint32_t na = n >> 24, a = static_cast<uint32_t>(col.mAlpha);
  if (na == 0)
    return d;
  bool white = col.IsWhite();
  uint32_t k[3];
  for (int c = 0; c < 3; ++c)
    k[c] = Comp(col, c) * a / 255;
  // Equal factors allow one multiplication for several channels. In 16 bits the grey form also
  // rounds differently from the per-channel one, so the choice changes the expected pixel: a
  // factor of 75 becomes 75 >> 3 = 9 of 32.
  bool grey = !white && k[0] == k[1] && k[1] == k[2];
  bool blend = na != 255 || (!white && a < 255);
  // A tint's alpha weakens the source's cover too: na = 128 under alpha 128 gives 128 * 128 / 255
  // = 64, so the destination keeps 192 of 256.
  uint32_t iw = white ? 256 - na : 256 - na * a / 255;
  uint32_t N = n & 0xFFFF;
  auto perChannel = [&](uint32_t s, bool withDest) {
    uint32_t out = 0;
    for (int c = 0; c < 3; ++c) {
      uint32_t M = f.m[c];
      out += ((((withDest ? (d & M) * iw : 0) + (s & M) * k[c]) >> 8) & M);
    }
    return out;
  };
  if (f.bpp == 16) {
    if (white) {
      if (!blend)
        return N;
      return Low(f, Fold(((Spread(d, f.K) * ((256 - na) >> 3)) >> 5) & f.K) + N);
    }
    if (grey) {
      uint32_t g = k[0] >> 3;
      return blend ? Fold(((Spread(N, f.K) * g + Spread(d, f.K) * (iw >> 3)) >> 5) & f.K)
                   : Fold(((Spread(N, f.K) * g) >> 5) & f.K);
    }
    return Low(f, perChannel(N, blend));
  }
  if (white) {
    // n is returned, or added below, with its top byte, so after an untinted copy or blend the
    // 32-bit pixel carries the source alpha there. The tinted forms leave that byte zero.
    if (!blend)
      return n;
    return (((d & 0xFF00FF) * (256 - na) >> 8) & 0xFF00FF) + (((d & 0xFF00) * (256 - na) >> 8) & 0xFF00) + n;
  }
  if (grey) {
    uint32_t g = k[0];
    uint32_t rb = ((blend ? (d & 0xFF00FF) * iw : 0) + (n & 0xFF00FF) * g) >> 8 & 0xFF00FF;
    uint32_t gg = ((blend ? (d & 0xFF00) * iw : 0) + (n & 0xFF00) * g) >> 8 & 0xFF00;
    return rb + gg;
  }
  return perChannel(n, blend);
}

// The additive walk, for a native source word n over d.
uint32_t AddWalkPixel(const Fmt& f, const Color& col, uint32_t n, uint32_t d) {
  // Tests the colour and not the alpha, so opaque black adds nothing.
  if ((n & 0xFFFFFF) == 0)
    return d;
  uint32_t a = static_cast<uint32_t>(col.mAlpha), out = 0;
  for (int c = 0; c < 3; ++c) {
    uint32_t nv = (n & f.m[c]) >> f.shift[c], dv = (d & f.m[c]) >> f.shift[c];
    // White adds the source at full value. A tint scales it in 256ths: red 16 under a factor of
    // 200 adds 16 * 200 >> 8 = 12.
    if (!col.IsWhite())
      nv = (nv * (Comp(col, c) * a / 255)) >> 8;
    out |= Sat(f, c, nv + dv) << f.shift[c];
  }
  return out;
}

// The direct blend of a volatile source's ARGB pixel s (the display is in RGB order).
uint32_t DirectPixel(const Fmt& f, uint32_t s, uint32_t d) {
  uint32_t a = s >> 24;
  if (f.bpp == 32) {
    // The difference s - d may be negative and wrap as unsigned; the wrapped bits lie above the
    // fields and go when the sum is masked. Red and blue share one word. The weight is a / 256, so
    // even alpha 255 takes 0xFF over 0 only to 254.
    uint32_t rb = ((((s & 0xFF00FF) - (d & 0xFF00FF)) * a) >> 8) + (d & 0xFF00FF);
    uint32_t g = ((((s & 0xFF00) - (d & 0xFF00)) * a) >> 8) + (d & 0xFF00);
    return (rb & 0xFF00FF) | (g & 0xFF00);
  }
  // Builds the spread form straight from ARGB, without packing a 16-bit pixel first: green lands
  // at bit 21, blue at bit 0 and red at bit 11 or 10. The shifts fit only the RGB order that the
  // volatile test asserts.
  uint32_t sp = f.m[1] == 0x07E0 ? ((s & 0xFC00) << 11) + ((s >> 3) & 0x1F) + ((s >> 8) & 0xF800)
                                 : ((s >> 3) & 0x1F) + ((s >> 9) & 0x7C00) + ((s & 0xF800) << 10);
  uint32_t dp = Spread(d, f.K);
  // Five-bit weights again: alpha 0x20 counts as 4 of 32, anything under 8 as nothing, and 255 as
  // 31, so an opaque pixel keeps a trace of the destination.
  return Fold(((((sp - dp) * (a >> 3)) >> 5) + dp) & f.K);
}

// The nearest stretch, for a native sample n over d.
uint32_t StretchPixel(const Fmt& f, const Color& col, int mode, uint32_t n, uint32_t d) {
  uint32_t ca = static_cast<uint32_t>(col.mAlpha), out = 0;
  if (mode == DRAWMODE_ADDITIVE) {
    if (n == 0)
      return d;
    for (int c = 0; c < 3; ++c) {
      uint32_t nv = (n & f.m[c]) >> f.shift[c];
      if (!col.IsWhite())
        nv = (nv * (Comp(col, c) * ca / 255)) >> 8;
      out |= Sat(f, c, ((d & f.m[c]) >> f.shift[c]) + nv) << f.shift[c];
    }
    return out;
  }
  uint32_t a = n >> 24;
  if (col.IsWhite()) {
    if (a == 0)
      return d;
    // Here a 16-bit destination is weighted in 256ths per channel, not in 32nds as in the run
    // walk's untinted blend, so the two blits can expect different pixels for the same translucent
    // source.
    out = Low(f, n);
    for (int c = 0; c < 3; ++c)
      out += (((d & f.m[c]) * (256 - a)) >> 8) & f.m[c];
    return Low(f, out);
  }
  // Products that round down to 0 leave the pixel alone, for instance a = 1 under a tint alpha of
  // 128.
  uint32_t a2 = a * ca / 255;
  if (a2 == 0)
    return d;
  for (int c = 0; c < 3; ++c) {
    uint32_t M = f.m[c];
    out += (((d & M) * (256 - a2) + (n & M) * (Comp(col, c) * ca / 255)) >> 8) & M;
  }
  return out;
}

// The rotated blit at angle 0 from a whole-pixel position: only the upper-left tap
// has weight, (65534 x alpha) >> 16.
uint32_t RotatedPixel(const Fmt& f, const Color& col, int mode, uint32_t p, uint32_t d) {
  // An opaque pixel gets 65534 * 255 >> 16 = 254, not 256, so the destination still counts for 2
  // of 256 unless the packed form below cuts that weight to 0.
  uint32_t w = (65534u * (p >> 24)) >> 16;
  bool white = col.IsWhite();
  uint32_t ca = static_cast<uint32_t>(col.mAlpha);
  // In additive mode the tint's alpha is left out here because it enters through the factor of
  // add; applying it twice would dim the light.
  if (!white && mode == DRAWMODE_NORMAL)
    w = (w * ca) >> 8;
  uint32_t wd = 256 - w, out = 0;
  bool packed16 = white && f.bpp == 16 && mode == DRAWMODE_NORMAL;
  for (int c = 0; c < 3; ++c) {
    uint32_t sum = w * Byte(p, c), M = f.m[c];
    int b = f.bits[c];
    if (mode == DRAWMODE_NORMAL) {
      // Red is multiplied before its low byte is dropped, green and blue after, which can differ
      // by one: a sum of 48768 with a tint value of 100 gives 75 the first way and 74 the second.
      uint32_t v8 = white ? sum >> 8
                    : c == 0 ? (sum * (Comp(col, 0) + 1)) >> 16
                             : ((sum >> 8) * (Comp(col, c) + 1)) >> 8;
      out += ((v8 >> (8 - b)) << f.shift[c]) & M;
      if (!packed16)
        out += (((d & M) * wd) >> 8) & M;
    } else {
      // White is not treated apart here: its factor is 255 of 256, so a full five-bit channel adds
      // 31 * 255 >> 8 = 30, unlike the additive walk, which adds 31.
      uint32_t add = (((sum >> 8) >> (8 - b)) * (Comp(col, c) * ca / 255)) >> 8;
      out |= Sat(f, c, add + ((d & M) >> f.shift[c])) << f.shift[c];
    }
  }
  if (packed16)
    out += Fold(((Spread(d, f.K) * (wd >> 3)) >> 5) & f.K);
  return Low(f, out);
}

// ---- The fixture ----

// A few ARGB values spread over the channels, with low bits that the 16-bit
// formats drop.
const uint32_t kColours[] = {0xFFFFFFFFu, 0xFF000000u, 0xFF8040C0u, 0xFF13579Bu, 0xFFF0E1D2u, 0xFF7F8081u};

class DDFormatTest : public LumoTest::DisplayFixture, public ::testing::WithParamInterface<Desk> {
protected:
  void SetUp() override {
    DisplayFixture::SetUp();
    Windowed(GetParam());
    f = FormatOf(GetParam());
  }

  // A surface image of w x h whose pixel (x, y) holds Quant(pattern(x, y)).
  std::unique_ptr<DDImage> Target(int w, int h) {
    auto img = std::make_unique<DDImage>(mDisplay.get());
    img->Create(w, h);
    uint32_t* bits = img->GetBits();
    for (int i = 0; i < w * h; ++i)
      bits[i] = Pattern(i % w, i / w);
    img->BitsChanged();
    EXPECT_TRUE(img->GenerateSurface());
    // The surface becomes the only copy of the pixels, so a test that reads the surface sees what
    // the draw put there. The memory copy is needed up to GenerateSurface.
    img->DeleteMemoryCopies();
    return img;
  }
  static uint32_t Pattern(int x, int y) {
    // The position terms step each channel by multiples of 8 (x by 0x08, 0x10 and 0x18), so the
    // variation survives truncation to five bits. Alpha is forced to 255, which keeps every target
    // opaque.
    return 0xFF000000u | ((kColours[(x + 2 * y) % 6] ^ static_cast<uint32_t>(x * 0x081018 + y * 0x201008)) & 0xFFFFFF);
  }
  uint32_t Start(int x, int y) const { return Quant(f, Pattern(x, y)); }
  // A memory image with the same pixels as a fresh Target, as the surface reads back.
  std::unique_ptr<MemoryImage> MemoryTwin(int w, int h) const {
    auto img = std::make_unique<MemoryImage>();
    img->Create(w, h);
    // Starts from the truncated colours and not from Pattern, otherwise low bits that the surface
    // never held would enter the memory image's blends.
    for (int i = 0; i < w * h; ++i)
      img->GetBits()[i] = ReadBack(Start(i % w, i / w));
    img->BitsChanged();
    img->CommitBits();
    return img;
  }
  uint32_t ReadBack(uint32_t raw) const {
    uint32_t out = 0xFF000000u;
    // Low bits come back as zeros, not as repeats of the high ones: 31 becomes 0xF8. In 5-6-5,
    // 0x8218 gives 0xFF8040C0 again.
    for (int c = 0; c < 3; ++c)
      out |= (((raw >> f.shift[c]) << (8 - f.bits[c])) & 0xFF) << (16 - 8 * c);
    return out;
  }
  static uint32_t Px(DDImage& img, int x, int y) { return LumoTest::Pixel(img.mSurface, x, y); }

  // A source of w x h: the given pixels repeated.
  static std::unique_ptr<MemoryImage> Source(int w, int h, std::vector<uint32_t> px) {
    auto img = std::make_unique<MemoryImage>();
    img->Create(w, h);
    // px must hold at least one value, as its size is the divisor. Lists whose length does not
    // divide w shift from row to row.
    for (int i = 0; i < w * h; ++i)
      img->GetBits()[i] = px[static_cast<size_t>(i) % px.size()];
    img->BitsChanged();
    return img;
  }
  // A source's native word and ARGB value at (x, y), through its palette when it has one.
  uint32_t Native(MemoryImage& src, int x, int y) {
    size_t i = static_cast<size_t>(y) * src.GetWidth() + x;
    // With a palette the native data holds the converted palette entries and is looked up by the
    // pixel's index; without one it holds a word per pixel.
    const uint32_t* native = src.GetNativeData(mDisplay.get());
    return src.mColorTable ? native[src.mColorIndices[i]] : native[i];
  }
  static uint32_t Argb(MemoryImage& src, int x, int y) {
    size_t i = static_cast<size_t>(y) * src.GetWidth() + x;
    return src.mColorTable ? src.mColorTable[src.mColorIndices[i]] : src.GetBits()[i];
  }

  // Every pixel of img against want(x, y).
  template <class Want> void ExpectPixels(DDImage& img, Want want, const char* what) {
    // ASSERT ends this helper at the first wrong pixel, not the calling test, which goes on to its
    // next case.
    for (int y = 0; y < img.GetHeight(); ++y)
      for (int x = 0; x < img.GetWidth(); ++x)
        ASSERT_EQ(Px(img, x, y), want(x, y)) << what << " at " << x << "," << y;
  }

  // Blits the whole source at (1, 1), straight or mirrored, and checks every pixel:
  // want(the native word of the source pixel that lands there, the destination).
  template <class Want>
  void ExpectBlit(MemoryImage& src, const Color& col, int mode, bool mirrored, Want want, const char* what) {
    const int w = src.GetWidth(), h = src.GetHeight();
    // Leaves a one-pixel margin at the left, right and top to catch stray writes; the last source
    // row falls on the target's last row.
    auto img = Target(w + 2, h + 1);
    if (mirrored)
      img->BlitMirrored(&src, 1, 1, Rect(0, 0, w, h), col, mode);
    else
      img->Blit(&src, 1, 1, Rect(0, 0, w, h), col, mode);
    ExpectPixels(*img, [&](int x, int y) {
      uint32_t d = Start(x, y);
      int i = x - 1, j = y - 1;
      if (i < 0 || i >= w || j < 0 || j >= h)
        return d;
      return want(Native(src, mirrored ? w - 1 - i : i, j), d);
    }, what);
  }

  Fmt f{};
};

// Between them these reach the branches of WalkPixel: white is untinted, the next three are grey
// with factors 128, 128 and 75, the two coloured ones go per channel, and alpha 0 must leave the
// destination as it is.
const Color kTints[] = {Color::White, Color(255, 255, 255, 128), Color(128, 128, 128, 255),
                        Color(96, 96, 96, 200), Color(200, 100, 50, 255), Color(10, 200, 90, 77),
                        Color(255, 255, 255, 0)};

TEST_P(DDFormatTest, FillsNormalAndAdditive) {
  const Rect r(1, 1, 3, 2);
  auto inside = [&](int x, int y) { return x >= r.mX && y >= r.mY && x < r.mX + r.mWidth && y < r.mY + r.mHeight; };
  for (const Color& col : kTints) {
    for (int mode : {DRAWMODE_NORMAL, DRAWMODE_ADDITIVE}) {
      SCOPED_TRACE(testing::Message() << "colour " << std::hex << col.ToInt() << " mode " << mode);
      auto img = Target(5, 4);
      img->FillRect(r, col, mode);
      EXPECT_EQ(img->mLastPath, DDImage::DrawPath::Surface);
      ExpectPixels(*img, [&](int x, int y) {
        uint32_t d = Start(x, y);
        if (!inside(x, y))
          return d;
        return mode == DRAWMODE_NORMAL ? FillPixel(f, col, d) : AddLight(f, col, d);
      }, "fill");
    }
  }
}

TEST_P(DDFormatTest, RectangleOutlinesAreFourFills) {
  const Color col(200, 100, 50, 128);
  auto img = Target(7, 6);
  img->DrawRect(Rect(1, 1, 4, 3), col, DRAWMODE_NORMAL);
  ExpectPixels(*img, [&](int x, int y) {
    // DrawRect reaches one pixel past the width and height: (1, 1, 4, 3) covers x 1 to 5 and y 1
    // to 4. With alpha 128 a corner drawn by two of the fills would be blended twice, so each is
    // expected once.
    bool edge = (x >= 1 && x <= 5 && (y == 1 || y == 4)) || (y >= 1 && y <= 4 && (x == 1 || x == 5));
    return edge ? FillPixel(f, col, Start(x, y)) : Start(x, y);
  }, "outline");
}

TEST_P(DDFormatTest, LinesWalkAsTheMemoryLineAndAxisLinesFill) {
  struct Case {
    // None of these is axis-aligned, since such lines take the fill's formula below. The fourth
    // stays within row 6 if its ends are truncated and is still held to LinePixel.
    double x1, y1, x2, y2;
  } lines[] = {{0.0, 0.0, 9.0, 3.0}, {8.5, 0.2, 1.3, 6.7}, {2.0, 7.0, 6.0, 0.0}, {0.4, 6.6, 9.9, 6.1}, {3.0, 1.0, 6.0, 4.0}};
  for (const Case& l : lines) {
    // The walk: the pixels the memory image's line reaches.
    MemoryImage mem;
    mem.Create(10, 8);
    std::fill(mem.GetBits(), mem.GetBits() + 80, 0xFF000000u);
    mem.BitsChanged();
    mem.DrawLine(l.x1, l.y1, l.x2, l.y2, Color::White, DRAWMODE_NORMAL);
    auto onLine = [&](int x, int y) { return mem.GetBits()[y * 10 + x] != 0xFF000000u; };
    for (const Color& col : {Color::White, Color(200, 100, 50, 128), Color(30, 60, 90, 255)}) {
      for (int mode : {DRAWMODE_NORMAL, DRAWMODE_ADDITIVE}) {
        SCOPED_TRACE(testing::Message() << l.x1 << "," << l.y1 << " - " << l.x2 << "," << l.y2 << " colour "
                                        << std::hex << col.ToInt() << " mode " << mode);
        auto img = Target(10, 8);
        img->DrawLine(l.x1, l.y1, l.x2, l.y2, col, mode);
        ExpectPixels(*img, [&](int x, int y) {
          uint32_t d = Start(x, y);
          if (!onLine(x, y))
            return d;
          return mode == DRAWMODE_NORMAL ? LinePixel(f, col, d) : AddLight(f, col, d);
        }, "line");
        EXPECT_EQ(img->mBits, nullptr);
      }
    }
    if (f.bpp == 32) {
      // In 32 bits the opaque line's pixels are the memory line's, without the top byte.
      auto img = Target(10, 8);
      img->DrawLine(l.x1, l.y1, l.x2, l.y2, Color::White, DRAWMODE_NORMAL);
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x)
          if (onLine(x, y)) {
            EXPECT_EQ(Px(*img, x, y), mem.GetBits()[y * 10 + x] & 0xFFFFFFu);
          }
    }
  }
  // Horizontal and vertical lines take the fill's rounding, in both modes, also anti-aliased.
  for (int mode : {DRAWMODE_NORMAL, DRAWMODE_ADDITIVE}) {
    const Color col(200, 100, 50, 128);
    auto img = Target(10, 8);
    img->DrawLine(3.7, 2.0, 8.2, 2.0, col, mode);
    img->DrawLineAA(1.0, 6.0, 1.0, 3.0, col, mode);
    ExpectPixels(*img, [&](int x, int y) {
      uint32_t d = Start(x, y);
      // Fractions are cut off at both ends, so 3.7 to 8.2 covers 3 to 8, end included, and the
      // upward line covers rows 3 to 6. AddLight is expected for the anti-aliased call as well,
      // though a sloping one draws nothing in that mode.
      bool hit = (y == 2 && x >= 3 && x <= 8) || (x == 1 && y >= 3 && y <= 6);
      return !hit ? d : mode == DRAWMODE_NORMAL ? FillPixel(f, col, d) : AddLight(f, col, d);
    }, "axis line");
  }
}

TEST_P(DDFormatTest, AntiAliasedLineBlendsTwoPixelsPerStep) {
  // (0, 0) to (10, 5): the step is half a row, so even columns get one pixel at full
  // weight and odd ones split 127 and 128 between a row and the one below; the last
  // pixel takes the final error alone.
  for (const Color& col : {Color::White, Color(255, 128, 0, 255), Color(40, 200, 120, 100)}) {
    SCOPED_TRACE(testing::Message() << std::hex << col.ToInt());
    auto img = Target(12, 8);
    img->DrawLineAA(0.0, 0.0, 10.0, 5.0, col, DRAWMODE_NORMAL);
    ExpectPixels(*img, [&](int x, int y) {
      uint32_t d = Start(x, y);
      if (x == 10 && y == 5)
        return AAPixel(f, col, d, 127);
      if (x > 9)
        return d;
      // In an even column the second pixel has weight 0, for which AAPixel returns d unchanged.
      // With alpha 100 the odd columns' weights 127 and 128 both become 50.
      if (x % 2 == 0)
        return y == x / 2 ? AAPixel(f, col, d, 255) : y == x / 2 + 1 && x > 0 ? AAPixel(f, col, d, 0) : d;
      return y == (x - 1) / 2 ? AAPixel(f, col, d, 127) : y == (x + 1) / 2 ? AAPixel(f, col, d, 128) : d;
    }, "anti-aliased line");
  }
  // No additive anti-aliased line on a surface.
  auto img = Target(12, 8);
  img->DrawLineAA(0.0, 0.0, 10.0, 5.0, Color::White, DRAWMODE_ADDITIVE);
  ExpectPixels(*img, [&](int x, int y) { return Start(x, y); }, "additive anti-aliased line");
}

TEST_P(DDFormatTest, CoverageFillWeightsByCoverageAndAlpha) {
  // A span is row, first column and width: row 1 from 0 to 3 and row 2 from 2 to 4.
  const Span spans[] = {{1, 0, 4}, {2, 2, 3}};
  const unsigned char cover[] = {255, 200, 127, 0, 1, 64, 255, 128, 30, 90, 255, 0, 17, 250, 3};
  for (const Color& col : {Color::White, Color(200, 100, 50, 128)}) {
    auto img = Target(6, 4);
    // The coverage block is 5 wide and starts at (0, 1), so pixel (x, 2) reads cover[5 + x], for
    // instance cover[7] = 128 at x = 2.
    img->FillSpansCoverage(spans, 2, col, DRAWMODE_NORMAL, cover, 0, 1, 5, 3);
    ExpectPixels(*img, [&](int x, int y) {
      uint32_t d = Start(x, y);
      if (y == 1 && x < 4)
        return CoveragePixel(f, col, d, cover[x]);
      if (y == 2 && x >= 2 && x < 5)
        return CoveragePixel(f, col, d, cover[5 + x]);
      return d;
    }, "coverage");
  }
}

TEST_P(DDFormatTest, PlainCopiesMatchTheMemoryBlit) {
  // Opaque and transparent pixels in white: the memory image's blit, stored as the
  // surface stores it (a 32-bit copy carries the source alpha in its top byte).
  auto src = Source(5, 3, {0xFF8040C0u, 0x00FF00FFu, 0xFF13579Bu, 0xFFFFFFFFu, 0x00000000u, 0xFF000000u, 0xFFF0E1D2u});
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "mirrored" : "straight");
    auto img = Target(8, 6);
    auto mem = MemoryTwin(8, 6);
    if (mirrored)
      img->BlitMirrored(src.get(), 2, 1, Rect(0, 0, 5, 3), Color::White, DRAWMODE_NORMAL);
    else
      img->Blit(src.get(), 2, 1, Rect(0, 0, 5, 3), Color::White, DRAWMODE_NORMAL);
    mem->Blit(src.get(), 2, 1, Rect(0, 0, 5, 3), Color::White, DRAWMODE_NORMAL);
    EXPECT_EQ(img->mLastPath, DDImage::DrawPath::Surface);
    ExpectPixels(*img, [&](int x, int y) {
      int sx = x - 2, sy = y - 1;
      bool in = sx >= 0 && sx < 5 && sy >= 0 && sy < 3;
      // The memory image is blitted straight only, so the mirrored expectation comes from the
      // source itself, with column 0 of the copy showing source column 4.
      if (mirrored && in) {
        uint32_t s = src->GetBits()[sy * 5 + (4 - sx)];
        return (s >> 24) == 0 ? Start(x, y) : Quant(f, s) | (f.bpp == 32 ? 0xFF000000u : 0u);
      }
      uint32_t m = mem->GetBits()[y * 8 + x];
      return in && (src->GetBits()[sy * 5 + sx] >> 24) ? Quant(f, m) | (f.bpp == 32 ? 0xFF000000u : 0u) : Start(x, y);
    }, "copy");
  }
}

TEST_P(DDFormatTest, RunWalkBlendsAndTints) {
  // Opaque, translucent and transparent runs under every kind of tint, straight and
  // mirrored, with a row longer than one run byte.
  std::vector<uint32_t> row;
  // Pixels 4 to 269 form one opaque run of 266, more than a byte can count, so it has to be split.
  // The first four pixels put short runs before it, among them alpha 1, the lowest that is not
  // skipped.
  for (int i = 0; i < 300; ++i)
    row.push_back(i < 4 ? std::vector<uint32_t>{0x80FF8040u, 0x00000000u, 0xC0204080u, 0x01FFFFFFu}[static_cast<size_t>(i)]
                        : (i < 270 ? 0xFF8040C0u : 0x40F0E1D2u));
  auto src = Source(300, 2, row);
  auto indexed = Source(300, 2, row);
  ASSERT_TRUE(indexed->Palettize());
  for (MemoryImage* from : {src.get(), indexed.get()}) {
    for (const Color& col : kTints) {
      for (bool mirrored : {false, true}) {
        SCOPED_TRACE(testing::Message() << std::hex << col.ToInt() << (mirrored ? " mirrored" : "")
                                        << (from->mColorTable ? " palettized" : ""));
        ExpectBlit(*from, col, DRAWMODE_NORMAL, mirrored,
                   [&](uint32_t n, uint32_t d) { return WalkPixel(f, col, n, d); }, "run walk");
      }
    }
  }
}

TEST_P(DDFormatTest, AdditiveBlitsAddTheNativeLight) {
  const std::vector<uint32_t> px = {0xFF8040C0u, 0x00000000u, 0x80FF8040u, 0xFFFFFFFFu, 0xFF000000u, 0x40102030u};
  auto src = Source(5, 2, px);
  auto indexed = Source(5, 2, px);
  ASSERT_TRUE(indexed->Palettize());
  for (MemoryImage* from : {src.get(), indexed.get()}) {
    for (const Color& col : {Color::White, Color(255, 255, 255, 128), Color(200, 100, 50, 255)}) {
      for (bool mirrored : {false, true}) {
        SCOPED_TRACE(testing::Message() << std::hex << col.ToInt() << (mirrored ? " mirrored" : "")
                                        << (from->mColorTable ? " palettized" : ""));
        ExpectBlit(*from, col, DRAWMODE_ADDITIVE, mirrored,
                   [&](uint32_t n, uint32_t d) { return AddWalkPixel(f, col, n, d); }, "additive");
      }
    }
  }
  // With channel values the 16-bit formats hold exactly, the sum is the memory image's.
  auto exact = Source(4, 1, {0xFF804020u, 0xFF0808F8u, 0xFFF8F8F8u, 0xFF402080u});
  auto img = Target(4, 1);
  auto mem = MemoryTwin(4, 1);
  img->Blit(exact.get(), 0, 0, Rect(0, 0, 4, 1), Color::White, DRAWMODE_ADDITIVE);
  mem->Blit(exact.get(), 0, 0, Rect(0, 0, 4, 1), Color::White, DRAWMODE_ADDITIVE);
  for (int x = 0; x < 4; ++x)
    EXPECT_EQ(Px(*img, x, 0), Quant(f, mem->GetBits()[x])) << x;
}

TEST_P(DDFormatTest, VolatileSourcesBlendTheirArgbPixels) {
  auto src = Source(4, 2, {0x80FF0000u, 0xFF8040C0u, 0x00123456u, 0x20FFFFFFu, 0xC0102030u});
  src->SetVolatile(true);
  ASSERT_TRUE(gDisplayRGBOrdered);
  auto img = Target(6, 4);
  img->Blit(src.get(), 1, 1, Rect(0, 0, 4, 2), Color::White, DRAWMODE_NORMAL);
  ExpectPixels(*img, [&](int x, int y) {
    uint32_t d = Start(x, y);
    int i = x - 1, j = y - 1;
    if (i < 0 || i >= 4 || j < 0 || j >= 2)
      return d;
    return DirectPixel(f, src->GetBits()[j * 4 + i], d);
  }, "direct blend");
}

TEST_P(DDFormatTest, NearestStretchesPlainAndMirrored) {
  auto src = Source(3, 2, {0xFF8040C0u, 0x80FF8040u, 0x00000000u, 0xFF13579Bu, 0x40FFFFFFu, 0xFFF0E1D2u});
  for (const Color& col : {Color::White, Color(200, 100, 50, 128)}) {
    for (int mode : {DRAWMODE_NORMAL, DRAWMODE_ADDITIVE}) {
      for (bool mirrored : {false, true}) {
        SCOPED_TRACE(testing::Message() << std::hex << col.ToInt() << " mode " << mode << (mirrored ? " mirrored" : ""));
        auto img = Target(8, 5);
        // Each source pixel covers 2 x 2 destination pixels.
        if (mirrored)
          img->BlitStretchedMirrored(src.get(), Rect(1, 1, 6, 4), Rect(0, 0, 3, 2), Rect(0, 0, 8, 5), col, mode, true);
        else
          img->BlitStretched(src.get(), Rect(1, 1, 6, 4), Rect(0, 0, 3, 2), Rect(0, 0, 8, 5), col, mode, true);
        EXPECT_EQ(img->mLastPath, DDImage::DrawPath::Surface);
        ExpectPixels(*img, [&](int x, int y) {
          uint32_t d = Start(x, y);
          int i = x - 1, j = y - 1;
          if (i < 0 || i >= 6 || j < 0 || j >= 4)
            return d;
          int sx = mirrored ? 2 - i / 2 : i / 2;
          return StretchPixel(f, col, mode, Native(*src, sx, j / 2), d);
        }, "stretch");
      }
    }
  }
}

TEST_P(DDFormatTest, SurfaceSourcesCopyThroughDirectDrawWithTheirKey) {
  // Opaque black collides with the first transparent pixel's colour, so the key is
  // searched for; whatever it becomes, the keyed copy shows exactly the opaque pixels.
  DDImage src(mDisplay.get());
  src.Create(3, 2);
  // Opaque black and the transparent black before it both truncate to 0, so only a separate key
  // can tell them apart on the surface.
  const uint32_t px[6] = {0x00000000u, 0xFF000000u, 0xFF8040C0u, 0xFFF0E1D2u, 0x00FFFFFFu, 0xFF13579Bu};
  std::copy(px, px + 6, src.GetBits());
  src.BitsChanged();
  ASSERT_TRUE(src.GenerateSurface());
  for (bool stretch : {false, true}) {
    SCOPED_TRACE(stretch ? "stretched" : "straight");
    auto img = Target(8, 6);
    DDrawTest::EnableLog(true);
    // Cleared after Target has made its surface, so the first entry belongs to the draw itself.
    DDrawTest::Log().clear();
    if (stretch)
      img->BlitStretched(&src, Rect(1, 1, 6, 4), Rect(0, 0, 3, 2), Rect(0, 0, 8, 6), Color::White, DRAWMODE_NORMAL, true);
    else
      img->Blit(&src, 1, 1, Rect(0, 0, 3, 2), Color::White, DRAWMODE_NORMAL);
    DDrawTest::EnableLog(false);
    ASSERT_FALSE(DDrawTest::Log().empty());
    EXPECT_EQ(DDrawTest::Log()[0], "Blt keysrc");
    ExpectPixels(*img, [&](int x, int y) {
      int i = x - 1, j = y - 1;
      int w = stretch ? 6 : 3, h = stretch ? 4 : 2;
      if (i < 0 || j < 0 || i >= w || j >= h)
        return Start(x, y);
      uint32_t p = stretch ? px[(j / 2) * 3 + i / 2] : px[j * 3 + i];
      // No 0xFF top byte is expected here in 32 bits, unlike the copies from a memory image above.
      return (p >> 24) ? Quant(f, p) : Start(x, y);
    }, "keyed copy");
  }
}

TEST_P(DDFormatTest, RotatedBlitDrawsWhereTheMemoryBlitDraws) {
  // The mapping and the span limits are the memory image's: at any angle the surface
  // blit changes the pixels the memory blit changes (a white source on black).
  auto src = Source(7, 5, {0xFFFFFFFFu});
  for (double angle : {0.5, 1.5707963267948966, 2.4, -0.8}) {
    SCOPED_TRACE(angle);
    auto mem = std::make_unique<MemoryImage>();
    mem->Create(16, 16);
    std::fill(mem->GetBits(), mem->GetBits() + 256, 0xFF000000u);
    mem->BitsChanged();
    mem->CommitBits();
    auto img = std::make_unique<DDImage>(mDisplay.get());
    img->Create(16, 16);
    std::fill(img->GetBits(), img->GetBits() + 256, 0xFF000000u);
    img->BitsChanged();
    ASSERT_TRUE(img->GenerateSurface());
    mem->BlitRotated(src.get(), 4.3f, 5.1f, Rect(0, 0, 7, 5), Rect(0, 0, 16, 16), Color::White, DRAWMODE_NORMAL,
                     angle, 3.5f, 2.5f);
    img->BlitRotated(src.get(), 4.3f, 5.1f, Rect(0, 0, 7, 5), Rect(0, 0, 16, 16), Color::White, DRAWMODE_NORMAL,
                     angle, 3.5f, 2.5f);
    int drawn = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        bool memDrawn = (mem->GetBits()[y * 16 + x] & 0xFFFFFF) != 0;
        drawn += memDrawn;
        // In 16 bits only the pixels outside are checked: a faint edge pixel can be truncated to 0
        // on the surface, since a weight of 7 is 7 >> 3 = 0 of 32, though the memory image
        // changed.
        if (f.bpp == 32) {
          EXPECT_EQ(Px(*img, x, y) != 0, memDrawn) << x << "," << y;
        } else if (!memDrawn) {
          EXPECT_EQ(Px(*img, x, y), 0u) << x << "," << y;
        }
      }
    // Guards against both images drawing nothing and so agreeing.
    EXPECT_GT(drawn, 10);
  }
}

TEST_P(DDFormatTest, RotatedBlitAtAngleZeroTakesTheUpperLeftTap) {
  const std::vector<uint32_t> px = {0xFF8040C0u, 0x80FF8040u, 0xFF13579Bu, 0x00000000u,
                                    0xFFF0E1D2u, 0xC0FFFFFFu, 0xFF000000u};
  auto src = Source(5, 4, px);
  auto indexed = Source(5, 4, px);
  ASSERT_TRUE(indexed->Palettize());
  for (MemoryImage* from : {src.get(), indexed.get()}) {
    for (const Color& col : {Color::White, Color(200, 100, 50, 128), Color(255, 255, 255, 77)}) {
      for (int mode : {DRAWMODE_NORMAL, DRAWMODE_ADDITIVE}) {
        SCOPED_TRACE(testing::Message() << std::hex << col.ToInt() << " mode " << mode
                                        << (from->mColorTable ? " palettized" : ""));
        auto img = Target(8, 7);
        img->BlitRotated(from, 2.0f, 1.0f, Rect(0, 0, 5, 4), Rect(0, 0, 8, 7), col, mode, 0.0, 0.0f, 0.0f);
        EXPECT_EQ(img->mLastPath, DDImage::DrawPath::Surface);
        // The edge column and row whose taps would leave the source stay undrawn.
        ExpectPixels(*img, [&](int x, int y) {
          uint32_t d = Start(x, y);
          int u = x - 2, v = y - 1;
          if (u < 1 || u > 3 || v < 0 || v > 2)
            return d;
          return RotatedPixel(f, col, mode, Argb(*from, u, v), d);
        }, "rotated");
      }
    }
  }
  // A sub-pixel blit goes the same way.
  auto img = Target(8, 7);
  img->BlitF(src.get(), 2.0f, 1.0f, Rect(0, 0, 5, 4), Rect(0, 0, 8, 7), Color::White, DRAWMODE_NORMAL);
  EXPECT_EQ(Px(*img, 3, 1), RotatedPixel(f, Color::White, DRAWMODE_NORMAL, src->GetBits()[1], Start(3, 1)));
}

TEST_P(DDFormatTest, MatrixAndTriangleBlitsMatchTheMemoryImage) {
  // An opaque source moved by whole pixels: the rasteriser's surface format writes the
  // memory image's pixels, stored as the surface stores them.
  InitTriangleFillers();
  auto src = Source(4, 3, {0xFF8040C0u, 0xFF13579Bu, 0xFFF0E1D2u, 0xFF000000u, 0xFFFFFFFFu});
  Matrix3 m;
  m.Translate(3, 2);
  auto img = Target(10, 8);
  auto mem = MemoryTwin(10, 8);
  img->BlitMatrix(src.get(), 0, 0, m, Rect(0, 0, 10, 8), Color::White, DRAWMODE_NORMAL, Rect(0, 0, 4, 3), false);
  mem->BlitMatrix(src.get(), 0, 0, m, Rect(0, 0, 10, 8), Color::White, DRAWMODE_NORMAL, Rect(0, 0, 4, 3), false);
  EXPECT_EQ(img->mLastPath, DDImage::DrawPath::Surface);
  int drawn = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x) {
      uint32_t want = Quant(f, mem->GetBits()[y * 10 + x]);
      // Counts the pixels that the blit changed, so an empty result on both sides fails.
      drawn += want != Start(x, y);
      EXPECT_EQ(Px(*img, x, y) & (f.bpp == 16 ? 0xFFFFu : 0xFFFFFFu), want) << x << "," << y;
    }
  EXPECT_GT(drawn, 0);

  const TriVertex tri[1][3] = {{TriVertex(1, 1, 0, 0), TriVertex(9, 1, 1, 0), TriVertex(1, 7, 0, 1)}};
  auto img2 = Target(10, 8);
  auto mem2 = MemoryTwin(10, 8);
  img2->BlitTriangles(src.get(), tri, 1, Rect(0, 0, 10, 8), Color::White, DRAWMODE_NORMAL, 0, 0, false);
  mem2->BlitTriangles(src.get(), tri, 1, Rect(0, 0, 10, 8), Color::White, DRAWMODE_NORMAL, 0, 0, false);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 10; ++x)
      EXPECT_EQ(Px(*img2, x, y) & (f.bpp == 16 ? 0xFFFFu : 0xFFFFFFu), Quant(f, mem2->GetBits()[y * 10 + x]))
          << x << "," << y;
}

TEST_P(DDFormatTest, DispatchChoosesTheWayInEveryFormat) {
  auto src = Source(2, 2, {0xFFFFFFFFu, 0xFF102030u});
  const Rect all(0, 0, 2, 2);
  enum Dest { Opaque, Keyed, FirstPixel, Translucent };
  using Path = DDImage::DrawPath;
  struct Case {
    const char* name;
    void (*draw)(DDImage&, Image*);
    // The expected way for each of the five destination kinds, in the order of the loop below;
    // threeD is an opaque image on a display in 3D mode.
    Path opaque, keyed, firstPixel, translucent, threeD;
  } cases[] = {
      {"fill", [](DDImage& d, Image*) { d.FillRect(Rect(0, 0, 2, 2), Color::White, DRAWMODE_NORMAL); },
       Path::Surface, Path::Memory, Path::Surface, Path::Memory, Path::Memory},
      {"line", [](DDImage& d, Image*) { d.DrawLine(0, 0, 3, 2, Color::White, DRAWMODE_NORMAL); },
       Path::Surface, Path::Memory, Path::Memory, Path::Memory, Path::Memory},
      {"anti-aliased line", [](DDImage& d, Image*) { d.DrawLineAA(0, 0, 3, 2, Color::White, DRAWMODE_NORMAL); },
       Path::Surface, Path::Memory, Path::Memory, Path::Memory, Path::Memory},
      {"blit", [](DDImage& d, Image* s) { d.Blit(s, 0, 0, Rect(0, 0, 2, 2), Color::White, DRAWMODE_NORMAL); },
       Path::Surface, Path::Memory, Path::Surface, Path::Memory, Path::Memory},
      {"rotated", [](DDImage& d, Image* s) {
         d.BlitRotated(s, 0, 0, Rect(0, 0, 2, 2), Rect(0, 0, 4, 4), Color::White, DRAWMODE_NORMAL, 0.5, 1, 1);
       },
       Path::Surface, Path::Memory, Path::Surface, Path::Memory, Path::Memory},
      {"filtered stretch", [](DDImage& d, Image* s) {
         d.BlitStretched(s, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4), Color::White, DRAWMODE_NORMAL, false);
       },
       Path::Surface, Path::Memory, Path::Memory, Path::Memory, Path::Memory},
      {"fast stretch", [](DDImage& d, Image* s) {
         d.BlitStretched(s, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4), Color::White, DRAWMODE_NORMAL, true);
       },
       Path::Surface, Path::Surface, Path::Surface, Path::Surface, Path::Surface},
      {"mirrored", [](DDImage& d, Image* s) { d.BlitMirrored(s, 0, 0, Rect(0, 0, 2, 2), Color::White, DRAWMODE_NORMAL); },
       Path::Surface, Path::Surface, Path::Surface, Path::Surface, Path::Surface},
      {"mirrored stretch", [](DDImage& d, Image* s) {
         d.BlitStretchedMirrored(s, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4), Color::White,
                                 DRAWMODE_NORMAL, false);
       },
       Path::Surface, Path::Surface, Path::Surface, Path::Surface, Path::Surface},
  };
  for (const Case& c : cases) {
    for (int kind = 0; kind < 5; ++kind) {
      SCOPED_TRACE(testing::Message() << c.name << " onto destination kind " << kind);
      DDImage img(mDisplay.get());
      img.Create(4, 4);
      std::fill(img.GetBits(), img.GetBits() + 16, 0xFF404040u);
      // These two kinds have the same pixels; they differ only in mFirstPixelTrans, which is set
      // after BitsChanged. With the flag the fill, blit and rotation are expected on the surface,
      // but not the lines or the filtered stretch.
      if (kind == Keyed || kind == FirstPixel)
        img.GetBits()[15] = 0x00000000u;
      if (kind == Translucent)
        img.GetBits()[15] = 0x80404040u;
      img.BitsChanged();
      img.mFirstPixelTrans = kind == FirstPixel;
      // The half-transparent image is left without a surface, so the draw has to find its way from
      // the memory pixels.
      if (kind != Translucent) {
        ASSERT_TRUE(img.GenerateSurface());
      }
      // On only around the draw, so that the surfaces are made in 2D mode.
      mDisplay->mIs3D = kind == 4;
      c.draw(img, src.get());
      mDisplay->mIs3D = false;
      Path want = kind == Opaque ? c.opaque : kind == Keyed ? c.keyed : kind == FirstPixel ? c.firstPixel
                  : kind == Translucent ? c.translucent : c.threeD;
      EXPECT_EQ(img.mLastPath, want);
      // A surface path leaves the surface as the only copy; the memory path drops it.
      if (want == Path::Surface && img.mSurface) {
        // The condition on mSurface matters for the translucent kind, which gets no surface before
        // the draw and yet reports the surface path for the fast stretch and the mirrored blits.
        EXPECT_EQ(img.mBits, nullptr);
      }
      if (want == Path::Memory) {
        EXPECT_EQ(img.mSurface, nullptr);
      }
    }
  }
}

TEST_P(DDFormatTest, LinesDecideOnTheImagesCurrentPixels) {
  // Pixels set since the image last looked at them: a line must see that some are
  // transparent or translucent now, and draw in memory instead of on a surface that
  // would drop their alpha (or could not be made at all).
  for (uint32_t hole : {0x00000000u, 0x80404040u}) {
    for (bool aa : {false, true}) {
      SCOPED_TRACE(testing::Message() << std::hex << hole << (aa ? " anti-aliased" : ""));
      DDImage img(mDisplay.get());
      img.Create(4, 4);
      std::fill(img.GetBits(), img.GetBits() + 16, 0xFF404040u);
      // Pixel (3, 0) lies off the line from (0, 0) to (3, 2), so its value must come through
      // untouched.
      img.GetBits()[3] = hole;
      img.BitsChanged();
      if (aa)
        img.DrawLineAA(0.0, 0.0, 3.0, 2.0, Color::White, DRAWMODE_NORMAL);
      else
        img.DrawLine(0.0, 0.0, 3.0, 2.0, Color::White, DRAWMODE_NORMAL);
      EXPECT_EQ(img.mLastPath, DDImage::DrawPath::Memory);
      uint32_t* bits = img.GetBits();
      ASSERT_NE(bits, nullptr);
      EXPECT_EQ(bits[3], hole) << "the pixel keeps its alpha";
      EXPECT_NE(bits[0], 0xFF404040u) << "the line is drawn";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, DDFormatTest, ::testing::Values(Desk::R565, Desk::R555, Desk::X8888),
                         [](const ::testing::TestParamInfo<Desk>& info) {
                           return std::string("F") + LumoTest::DeskName(info.param);
                         });

} // namespace
