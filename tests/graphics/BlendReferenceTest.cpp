// A plain reference of the blend rules, written channel by channel with plain
// divisions, and the drawing code checked against it on worked values and on
// seeded random images.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "graphics/MemoryImage.h"
#include "graphics/MemoryImageKernels.h"

using namespace Lumo;

namespace {

namespace Ref {

int R(uint32_t p) { return (p >> 16) & 0xFF; }
int G(uint32_t p) { return (p >> 8) & 0xFF; }
int B(uint32_t p) { return p & 0xFF; }
// No mask is needed, because the shift of an unsigned 32-bit value leaves just the top byte.
int A(uint32_t p) { return p >> 24; }
uint32_t Pack(int a, int r, int g, int b) {
  // The channels are not masked, so a value outside 0 to 255 sets bits in its neighbours. The test
  // with out-of-range colours depends on this.
  return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}

// The over rule with every channel alike (fills, coverage spans).
uint32_t Over(uint32_t d, int cr, int cg, int cb, int as) {
  // Returning here also keeps the division below defined: over a transparent pixel a source alpha
  // of 0 would make a equal 0.
  if (as <= 0)
    return d;
  // The resulting alpha: what the destination lacks to 255 is filled in proportion to the source
  // alpha. Alpha 128 gives 128 over a transparent pixel and 255 over an opaque one.
  int a = A(d) + (255 - A(d)) * as / 255;
  // The weight of the new colour out of 256, as its share of the resulting alpha. It reaches at
  // most 255, so full blue at alpha 128 over a transparent pixel gives 255 x 255 >> 8 = 254, the
  // FE in the worked values.
  int w = 255 * as / a;
  return Pack(a, (cr * w + R(d) * (256 - w)) >> 8, (cg * w + G(d) * (256 - w)) >> 8,
              (cb * w + B(d) * (256 - w)) >> 8);
}

uint32_t Fill(uint32_t d, const Color& c) {
  // An opaque colour has to be stored as it is, since the weight of 255 out of 256 in Over would
  // turn a 255 over black into 254.
  if (c.mAlpha == 255)
    return c.ToInt();
  return Over(d, c.mRed, c.mGreen, c.mBlue, c.mAlpha);
}

// One pixel of the normal blit; fast = the destination has neither
// transparency nor alpha and the colour is white.
uint32_t Normal(uint32_t d, uint32_t s, const Color& c, bool fast) {
  int cs_r = R(s), cs_g = G(s), cs_b = B(s), sa = A(s);
  int cd_r = R(d), cd_g = G(d), cd_b = B(d), ad = A(d);
  bool white = c.mRed == 255 && c.mGreen == 255 && c.mBlue == 255 && c.mAlpha == 255;
  // Over an opaque destination the general path gives the same result for translucent pixels but
  // not for opaque ones: its weight of 255 would turn a 0x56 over black into 0x55, where this path
  // copies the pixel.
  if (fast && white) {
    if (sa == 255)
      return s;
    if (sa == 0)
      return d;
    int w = sa;
    // Blue is shifted in two separate parts while red and green are summed first, so blue can come
    // out one lower. The drawing code is compared bit for bit, so the terms must not be merged.
    return Pack(255, (cs_r * w + cd_r * (256 - w)) >> 8, (cs_g * w + cd_g * (256 - w)) >> 8,
                ((cs_b * w) >> 8) + ((cd_b * (256 - w)) >> 8));
  }
  // The division truncates, so a faint pixel can vanish: colour alpha 100 and source alpha 2 give
  // 200 / 255 = 0, and the destination is returned unchanged.
  int as = white ? sa : c.mAlpha * sa / 255;
  if (as == 0)
    return d;
  int a = ad + (255 - ad) * as / 255;
  int w = 255 * as / a;
  if (white)
    return Pack(a, (cs_r * w + cd_r * (256 - w)) >> 8, (cs_g * w + cd_g * (256 - w)) >> 8,
                ((cs_b * w) >> 8) + ((cd_b * (256 - w)) >> 8));
  // A grey tint has its own rounding: red and blue drop their low bits after the tint, green only
  // after tint and weight together. White with a reduced alpha also comes here, where 255 x 255 >>
  // 8 already lowers a full red to 254.
  if (c.mRed == c.mGreen && c.mGreen == c.mBlue) {
    int k = c.mRed;
    return Pack(a, ((((cs_r * k) >> 8) * w) + cd_r * (256 - w)) >> 8,
                (((cs_g * w * k) >> 8) + cd_g * (256 - w)) >> 8,
                ((((cs_b * k) >> 8) * w) >> 8) + ((cd_b * (256 - w)) >> 8));
  }
  // With a coloured tint red keeps all its bits until a single shift by 16, which is why its
  // destination term is scaled by 256. Green and blue truncate on the way, so the three
  // expressions cannot share one formula.
  return Pack(a, (cs_r * w * c.mRed + 256 * cd_r * (256 - w)) >> 16,
              (((cs_g * w * c.mGreen) >> 8) + cd_g * (256 - w)) >> 8,
              ((cs_b * w * c.mBlue) >> 16) + ((cd_b * (256 - w)) >> 8));
}

uint32_t Additive(uint32_t d, uint32_t s, const Color& c, bool srcHasAlpha) {
  bool white = c.mRed == 255 && c.mGreen == 255 && c.mBlue == 255 && c.mAlpha == 255;
  int as = A(s);
  int t[3];
  int cs[3] = {R(s), G(s), B(s)};
  int cc[3] = {c.mRed, c.mGreen, c.mBlue};
  for (int i = 0; i < 3; i++) {
    if (white) {
      // Without alpha in the source the channel is added whole. With it even an opaque pixel loses
      // a little, as 255 x 255 >> 8 is 254.
      t[i] = srcHasAlpha ? (cs[i] * as) >> 8 : cs[i];
    } else {
      // The colour's alpha is folded into its channel first, so k stays within 0 to 255 and the
      // products with two more bytes fit an int. Blue then truncates twice where red and green
      // shift once.
      int k = c.mAlpha * cc[i] / 255;
      if (!srcHasAlpha)
        t[i] = (cs[i] * k) >> 8;
      else if (i < 2)
        t[i] = (cs[i] * k * as) >> 16;
      else
        t[i] = (((k * cs[i]) >> 8) * as) >> 8;
    }
  }
  // The destination alpha is kept and the channels saturate: 0x64 + 0xC8 is 300 and becomes 255,
  // while 0x64 + 0x64 stays 0xC8, as in the worked values.
  return Pack(A(d), std::min(255, R(d) + t[0]), std::min(255, G(d) + t[1]),
              std::min(255, B(d) + t[2]));
}

} // namespace Ref

// A given seed repeats its run of numbers, so a failing round can be produced again with the same
// standard library.
struct Rng {
  std::mt19937 gen;
  explicit Rng(uint32_t seed) : gen(seed) {}
  int Int(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(gen); }
  // Bytes heavy in 0 and 255.
  int Byte() {
    int r = Int(0, 9);
    // Three draws in ten give 0 and three give 255, because the blend rules branch at these ends
    // and an even spread would seldom hit them.
    return r < 3 ? 0 : r < 6 ? 255 : Int(0, 255);
  }
  uint32_t Pixel() { return Ref::Pack(Byte(), Byte(), Byte(), Byte()); }
};

// The caller owns the returned image. When opaque is set all its alphas are 255, otherwise they
// are random.
MemoryImage* MakeImage(int w, int h, Rng& rng, bool opaque) {
  auto* image = new MemoryImage();
  std::vector<uint32_t> px(size_t(w) * h);
  for (auto& p : px) {
    p = rng.Pixel();
    if (opaque)
      p |= 0xFF000000;
  }
  // Half of the images hold their alphas in runs, as sprites do.
  if (rng.Int(0, 1))
    for (size_t i = 1; i < px.size(); i++)
      if (rng.Int(0, 7) != 0)
        px[i] = (px[i - 1] & 0xFF000000u) | (px[i] & 0xFFFFFFu);
  // The runs copy the alpha of the pixel before, and the first pixel of an opaque image already
  // has 255, so such an image is still opaque at this point.
  image->SetBits(px.data(), w, h, true);
  return image;
}

TEST(BlendReferenceTest, WorkedValues) {
  struct Case {
    const char* name;
    uint32_t dst;
    uint32_t src; // 0 for fills
    Color color;
    int op;       // 0 fill, 1 normal blit, 2 additive blit
    uint32_t expect;
  } cases[] = {
      {"fill blue 128 over transparent", 0x00000000, 0, Color(0, 0, 255, 128), 0, 0x800000FE},
      {"fill blue 128 over white", 0xFFFFFFFF, 0, Color(0, 0, 255, 128), 0, 0xFF7F7FFF},
      {"fill opaque stores", 0x12345678, 0, Color(1, 2, 3, 255), 0, 0xFF010203},
      {"fill alpha 0 leaves", 0x12345678, 0, Color(1, 2, 3, 0), 0, 0x12345678},
      {"additive saturates keeps alpha", 0x80646464, 0xFFC86400, Color::White, 2, 0x80FFC864},
      {"opaque white copy", 0xFF000000, 0xFF123456, Color::White, 1, 0xFF123456},
      {"translucent onto transparent", 0x00000000, 0x80FF0000, Color::White, 1, 0x80FE0000},
  };
  // The last case can be followed by hand: alpha 128 onto a transparent pixel gives alpha 128 and
  // weight 255, so red becomes 255 x 255 >> 8 = 254, which is 0x80FE0000.
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryImage dst;
    dst.SetBits(&c.dst, 1, 1, true);
    if (c.op == 0) {
      dst.FillRect(Rect(0, 0, 1, 1), c.color, 1); // the draw mode does not matter
    } else {
      MemoryImage src;
      src.SetBits(&c.src, 1, 1, true);
      dst.Blit(&src, 0, 0, Rect(0, 0, 1, 1), c.color, c.op == 1 ? 0 : 1);
      // A blit also marks its source as drawn.
      EXPECT_TRUE(src.mDrawn);
    }
    EXPECT_EQ(dst.GetBits()[0], c.expect) << std::hex << dst.GetBits()[0];
  }
}

// Fills and blits of random images at random places, compared pixel for pixel
// with the reference over the whole destination and its guard word.
class BlendKernelTest : public testing::TestWithParam<bool> {
protected:
  void SetUp() override {
    // The switch is shared by the whole process, so the earlier setting is kept and put back in
    // TearDown for the tests that follow.
    saved = Kernels::IsSimdEnabled();
    Kernels::SetSimdEnabled(GetParam());
  }
  void TearDown() override { Kernels::SetSimdEnabled(saved); }
  bool saved = false;
};

// Runs each test of the suite twice, once with the vector kernels off and once with them on,
// against the same reference.
INSTANTIATE_TEST_SUITE_P(PlainAndVector, BlendKernelTest, testing::Bool());

TEST_P(BlendKernelTest, RandomBlitsAndFillsMatchReference) {
  const uint32_t seed = 20261221;
  Rng rng(seed);
  SCOPED_TRACE(testing::Message() << "seed " << seed << " vector " << Kernels::IsSimdEnabled());
  for (int iter = 0; iter < 600; iter++) {
    SCOPED_TRACE(iter);
    int dw = rng.Int(1, 40), dh = rng.Int(1, 12);
    bool opaqueDst = rng.Int(0, 1);
    std::unique_ptr<MemoryImage> dst(MakeImage(dw, dh, rng, opaqueDst));
    // Sources may be much wider than the 40 pixels of the largest destination, so the blitted part
    // often starts far inside a source row.
    int sw = rng.Int(1, 300), sh = rng.Int(1, 6);
    std::unique_ptr<MemoryImage> src(MakeImage(sw, sh, rng, false));
    if (rng.Int(0, 3) == 0)
      src->Palettize(); // may fail with too many colours; either form is read
    Color colors[] = {Color::White, Color(128, 128, 128, 255), Color(255, 255, 255, 100),
                      Color(rng.Byte(), rng.Byte(), rng.Byte(), rng.Byte()),
                      Color(200, 10, 90, 255)};
    Color color = colors[rng.Int(0, 4)];
    int mode = rng.Int(0, 3) == 0 ? 1 : 0;
    int op = rng.Int(0, 4); // 0 fill, otherwise blit

    // The expectation starts from a copy of the pixels before drawing, so pixels outside the drawn
    // area are checked for being left alone.
    std::vector<uint32_t> before(dst->GetBits(), dst->GetBits() + size_t(dw) * dh);
    std::vector<uint32_t> expect = before;
    // Read before the drawing, which may change the flags. They decide whether Normal copies
    // opaque pixels exactly.
    bool fast = !dst->mHasTrans && !dst->mHasAlpha;
    Rect area;
    if (op == 0) {
      area = Rect(rng.Int(0, dw - 1), rng.Int(0, dh - 1), 0, 0);
      // The width and height may be 0, so empty fills are covered and must change nothing.
      area.mWidth = rng.Int(0, dw - area.mX);
      area.mHeight = rng.Int(0, dh - area.mY);
      for (int y = area.mY; y < area.mY + area.mHeight; y++)
        for (int x = area.mX; x < area.mX + area.mWidth; x++)
          expect[size_t(y) * dw + x] = Ref::Fill(before[size_t(y) * dw + x], color);
      dst->FillRect(area, color, mode);
    } else {
      // The bits are committed before mHasAlpha is read, because that flag decides whether the
      // additive rule weighs the source by its alpha.
      src->CommitBits();
      bool srcAlpha = src->mHasAlpha;
      // The size is limited by both images and the two positions by what is left, so the blit
      // needs no clipping, which Blit is not asked to do here.
      int w = rng.Int(1, std::min(dw, sw)), h = rng.Int(1, std::min(dh, sh));
      Rect srcRect(rng.Int(0, sw - w), rng.Int(0, sh - h), w, h);
      int x = rng.Int(0, dw - w), y = rng.Int(0, dh - h);
      // The pixels are read through a copy, so that asking for 32-bit bits does not disturb a
      // palettized source before it is drawn.
      MemoryImage copy(*src);
      const uint32_t* sp = copy.GetBits();
      for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) {
          uint32_t s = sp[size_t(srcRect.mY + j) * sw + srcRect.mX + i];
          uint32_t& e = expect[size_t(y + j) * dw + x + i];
          e = mode == 0 ? Ref::Normal(e, s, color, fast) : Ref::Additive(e, s, color, srcAlpha);
        }
      dst->Blit(src.get(), x, y, srcRect, color, mode);
    }
    const uint32_t* got = dst->GetBits();
    for (size_t i = 0; i < expect.size(); i++)
      ASSERT_EQ(got[i], expect[i]) << "pixel " << i << " op " << op << " mode " << mode
                                   << " colour " << std::hex << color.ToInt() << " fast " << fast;
    // The word behind the last pixel must keep its guard value; a kernel that writes past the end
    // of the final row would change it.
    ASSERT_EQ(got[expect.size()], 0x4BEEFADEu);
  }
}

TEST_P(BlendKernelTest, OverRuleMatchesReferenceForEveryAlphaPair) {
  // Every (destination alpha, source alpha) pair, through a fill and a white blit
  // of rows long enough for the vector kernels.
  std::vector<uint32_t> dst(256), src(256);
  // Starts at 1 because a source alpha of 0 leaves the destination alone. With 256 destination
  // alphas in each row this covers 65280 pairs.
  for (int as = 1; as < 256; as++) {
    for (int ad = 0; ad < 256; ad++) {
      // The factors make the channels differ from each other and from the alpha, so a kernel that
      // mixes up channels is noticed.
      dst[size_t(ad)] = Ref::Pack(ad, (ad * 7) & 0xFF, 255 - ad, (ad * 13) & 0xFF);
      src[size_t(ad)] = Ref::Pack(as, 255 - ad, (ad * 3) & 0xFF, ad);
    }
    MemoryImage fill, blit, source;
    fill.SetBits(dst.data(), 256, 1, false);
    blit.SetBits(dst.data(), 256, 1, true);
    source.SetBits(src.data(), 256, 1, true);
    Color c(13, 250, 77, as);
    fill.FillRect(Rect(0, 0, 256, 1), c, 0);
    blit.Blit(&source, 0, 0, Rect(0, 0, 256, 1), Color::White, 0);
    for (int ad = 0; ad < 256; ad++) {
      ASSERT_EQ(fill.GetBits()[ad], Ref::Fill(dst[size_t(ad)], c)) << ad << " " << as;
      // The fast form is off because each row holds destination alphas from 0 to 255 and therefore
      // counts as having transparency, even for the opaque source at 255.
      ASSERT_EQ(blit.GetBits()[ad], Ref::Normal(dst[size_t(ad)], src[size_t(ad)], Color::White, false))
          << ad << " " << as;
    }
  }
}

TEST_P(BlendKernelTest, FillWithChannelsOutsideTheByteRangeMatchesReference) {
  // Nothing clamps a colour: such channels spill into their neighbours, and the
  // vector form must give the plain form's pixels, over opaque rows and rows with alpha.
  const Color colors[] = {Color(300, -5, 128, 128), Color(-40, 511, 0, 200),
                          Color(256, 0, 1000, 1), Color(0, 0, -1, 254)};
  // 37 is no multiple of 4, 8 or 16, so some pixels are left over after the vector steps and both
  // parts of a kernel run.
  std::vector<uint32_t> opaque(37), translucent(37);
  for (size_t i = 0; i < opaque.size(); i++) {
    opaque[i] = Ref::Pack(255, int(i * 7) & 0xFF, 255 - int(i), int(i * 29) & 0xFF);
    translucent[i] = Ref::Pack(int(i * 41) & 0xFF, int(i * 3), 200, int(i * 5));
  }
  for (const Color& c : colors)
    for (const std::vector<uint32_t>* row : {&opaque, &translucent}) {
      MemoryImage image;
      image.SetBits(row->data(), int(row->size()), 1, true);
      // For example red 300 at alpha 128 over an opaque pixel with red 255 gives (300 x 128 + 255
      // x 128) >> 8 = 277. Red then reads 21, and the extra bit falls on the lowest bit of the
      // alpha.
      image.FillRect(Rect(0, 0, int(row->size()), 1), c, 0);
      for (size_t i = 0; i < row->size(); i++)
        ASSERT_EQ(image.GetBits()[i], Ref::Fill((*row)[i], c))
            << "pixel " << i << " colour " << c.mRed << " " << c.mGreen << " " << c.mBlue << " "
            << c.mAlpha << " opaque " << (row == &opaque);
    }
}

TEST_P(BlendKernelTest, RowCopiesTouchOnlyTheirRows) {
  // Widths around the vector steps and the hand-over to memcpy, rows apart in both
  // images; the pixels beside each row keep their guard value.
  Rng rng(7);
  for (int width : {1, 7, 8, 9, 15, 16, 17, 24, 25, 33, 64, 511, 512, 513, 800}) {
    SCOPED_TRACE(width);
    // The two pitches differ, so a copy that steps both images by the same pitch puts its second
    // row in the wrong place.
    const int srcPitch = width + 3, destPitch = width + 5, height = 3;
    std::vector<uint32_t> src(size_t(srcPitch) * height), dest(size_t(destPitch) * height + 1);
    for (uint32_t& p : src)
      p = rng.Pixel();
    std::fill(dest.begin(), dest.end(), 0x4BEEFADEu);
    // Both images start one word in, which leaves a guard word to the left of the first row and
    // moves the rows off the start of their buffers.
    Kernels::CopyRows(dest.data() + 1, destPitch, src.data() + 1, srcPitch, width, height);
    for (int y = 0; y < height; y++)
      for (int x = -1; x < destPitch - 1; x++) {
        // Running x from -1 to destPitch - 2 visits each word of the row's pitch once, the guard
        // words on both sides included.
        const uint32_t got = dest[size_t(y) * destPitch + x + 1];
        if (x >= 0 && x < width)
          ASSERT_EQ(got, src[size_t(y) * srcPitch + x + 1]) << x << " " << y;
        else
          ASSERT_EQ(got, 0x4BEEFADEu) << x << " " << y;
      }
  }
}

TEST_P(BlendKernelTest, NarrowedRowsKeepTheLowHalfOfEachWord) {
  Rng rng(11);
  for (int count : {0, 1, 15, 16, 17, 31, 32, 33, 800}) {
    // The extra element gives the kernel a real pointer even for a count of 0.
    std::vector<uint32_t> src(size_t(count) + 1);
    for (uint32_t& w : src)
      w = rng.Pixel();
    std::vector<uint16_t> dest(size_t(count) + 1, 0xBEEF);
    Kernels::NarrowRow16(dest.data(), src.data(), count);
    for (int i = 0; i < count; i++)
      ASSERT_EQ(dest[size_t(i)], uint16_t(src[size_t(i)])) << count << " " << i;
    // The element after the last one shows that the vector step does not write beyond the count.
    ASSERT_EQ(dest[size_t(count)], 0xBEEF) << count;
  }
}

TEST(BlendKernelForms, SixteenBitWhiteBlendsMatchThePlainForm) {
  // 5-6-5 and 5-5-5 spread constants; rows around the vector step.
  Rng rng(13);
  const bool saved = Kernels::IsSimdEnabled();
  for (uint32_t k : {0x7E0F81Fu, 0x3E07C1Fu})
    for (int count : {1, 7, 8, 9, 23, 64, 801}) {
      std::vector<uint32_t> src(static_cast<size_t>(count));
      std::vector<uint16_t> dest(static_cast<size_t>(count));
      for (int i = 0; i < count; i++) {
        src[size_t(i)] = rng.Pixel();
        dest[size_t(i)] = uint16_t(rng.Pixel());
      }
      // Both forms start from the same destination, as each blends in place and would otherwise
      // see the other's result.
      std::vector<uint16_t> plain = dest, vector = dest;
      Kernels::SetSimdEnabled(false);
      Kernels::BlendRow16White(plain.data(), src.data(), count, k);
      Kernels::SetSimdEnabled(true);
      Kernels::BlendRow16White(vector.data(), src.data(), count, k);
      for (int i = 0; i < count; i++) {
        const uint32_t d = dest[size_t(i)], n = src[size_t(i)];
        // Doubling the 16-bit pixel and masking it moves green into the upper half and leaves gaps
        // between the channels, so one multiplication can weigh all three without carries between
        // them.
        const uint32_t spread = ((d << 16) | d) & k;
        // The weight is cut to 0 to 32: alpha 0 gives 256 >> 3 = 32, which keeps the destination,
        // and alpha 255 gives 1 >> 3 = 0, which drops it.
        const uint32_t q = ((spread * ((256 - (n >> 24)) >> 3)) >> 5) & k;
        // The two halves are folded back into 16 bits and the low half of the source is added
        // unweighted. The sum is not saturated, so both forms have to wrap in the same way.
        const uint16_t expect = uint16_t((((q | (q >> 16)) & 0xFFFF) + (n & 0xFFFF)) & 0xFFFF);
        ASSERT_EQ(plain[size_t(i)], expect) << k << " " << count << " " << i;
        ASSERT_EQ(vector[size_t(i)], expect) << k << " " << count << " " << i;
      }
    }
  Kernels::SetSimdEnabled(saved);
}

TEST(BlendKernelForms, ThirtyTwoBitWhiteBlendsMatchThePlainForm) {
  Rng rng(17);
  const bool saved = Kernels::IsSimdEnabled();
  for (int count : {1, 7, 8, 9, 23, 64, 801}) {
    std::vector<uint32_t> src(static_cast<size_t>(count)), dest(static_cast<size_t>(count));
    for (int i = 0; i < count; i++) {
      src[size_t(i)] = rng.Pixel();
      dest[size_t(i)] = rng.Pixel();
    }
    std::vector<uint32_t> plain = dest, vector = dest;
    Kernels::SetSimdEnabled(false);
    Kernels::BlendRow32White(plain.data(), src.data(), count);
    Kernels::SetSimdEnabled(true);
    Kernels::BlendRow32White(vector.data(), src.data(), count);
    for (int i = 0; i < count; i++) {
      // The weight runs from 1 to 256, so a source alpha of 0 keeps the destination's colour
      // exactly.
      const uint32_t d = dest[size_t(i)], n = src[size_t(i)], w = 256 - (n >> 24);
      // Red and blue share one multiplication and green has its own. The destination alpha is
      // masked out, and the source is added as it stands; random pixels can carry into the next
      // channel, and both forms must agree on that too.
      const uint32_t expect = (((d & 0xFF00FF) * w >> 8) & 0xFF00FF) + (((d & 0xFF00) * w >> 8) & 0xFF00) + n;
      ASSERT_EQ(plain[size_t(i)], expect) << count << " " << i;
      ASSERT_EQ(vector[size_t(i)], expect) << count << " " << i;
    }
  }
  Kernels::SetSimdEnabled(saved);
}

TEST(BlendReferenceTest, NonMemorySourceAndUnknownModeDrawNothing) {
  MemoryImage dst;
  uint32_t px = 0x11223344;
  dst.SetBits(&px, 1, 1, true);
  Image plain;
  plain.mWidth = plain.mHeight = 1;
  dst.Blit(&plain, 0, 0, Rect(0, 0, 1, 1), Color::White, 0);
  // The source counts as drawn even though a plain Image has no pixels that could be copied.
  EXPECT_TRUE(plain.mDrawn);
  MemoryImage src;
  uint32_t s = 0xFFFFFFFF;
  src.SetBits(&s, 1, 1, true);
  // The source is opaque white, which would change the pixel in mode 0 as well as in mode 1, so
  // the unchanged value below shows that mode 2 was ignored.
  dst.Blit(&src, 0, 0, Rect(0, 0, 1, 1), Color::White, 2);
  EXPECT_EQ(dst.GetBits()[0], 0x11223344u);
}

} // namespace
