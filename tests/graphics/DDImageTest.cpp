// Surface images: the pixel formulas of fills, lines, the anti-aliased line and the
// blits in 5-6-5, 5-5-5 and X8R8G8B8, surface generation and keys, the counted lock,
// read-back, and the way each drawing operation takes.

#include <gtest/gtest.h>

#include <cmath>

#include "DisplayFixture.h"
#include "core/Matrix3.h"
#include "rasteriser/TriVertex.h"
#include "rasteriser/TriangleFiller.h"

using namespace Lumo;
using LumoTest::Desk;

namespace {

// Adds raw-pixel helpers to the display fixture. Windowed must run before SurfaceImage, because
// the image is built on mDisplay and its surface takes the format of that desk.
class DDImageTest : public LumoTest::DisplayFixture {
protected:
  // An image of the display with its own surface, every pixel `fill` (raw value).
  std::unique_ptr<DDImage> SurfaceImage(int w, int h, uint32_t fill) {
    // The surface is made from opaque black pixels, so it gets no colour key and drawing is not
    // pushed to the memory path. The raw value is written afterwards, since a value such as
    // 0xAB000000 or 0x8A51 could not be reached reliably through ARGB conversion.
    auto img = std::make_unique<DDImage>(mDisplay.get());
    img->Create(w, h);
    uint32_t* bits = img->GetBits();
    for (int i = 0; i < w * h; ++i)
      bits[i] = 0xFF000000u;
    img->BitsChanged();
    EXPECT_TRUE(img->GenerateSurface());
    // With the memory copy gone, the surface holds the one set of pixels. Later reads through
    // GetBits must therefore come back from the surface, and the raw fill below cannot disagree
    // with a stale copy.
    img->DeleteMemoryCopies();
    // The fill value goes through a static member because the lambda captures nothing. A second
    // call overwrites it, which does no harm since FillSurface has already used the old value.
    sFill = fill;
    LumoTest::FillSurface(img->mSurface, [](int, int) { return sFill; });
    return img;
  }
  // Returns the raw surface value in the desk's own format, not ARGB. The image must have a
  // surface, so tests that may lose it check mSurface or mLastPath first.
  static uint32_t Px(DDImage& img, int x, int y) { return LumoTest::Pixel(img.mSurface, x, y); }
  static inline uint32_t sFill = 0;
};

// Arguments are already in field units: 0 to 31 for red and blue, 0 to 63 for green. Nothing is
// masked, so a larger value would spill into the neighbouring field. Pack565(31, 0, 0) gives
// 0xF800.
uint32_t Pack565(int r, int g, int b) { return static_cast<uint32_t>(r << 11 | g << 5 | b); }
uint32_t Pack555(int r, int g, int b) { return static_cast<uint32_t>(r << 10 | g << 5 | b); }

// In 32 bits the fill scales by alpha and shifts by 8, so white at alpha 255 gives 255 * 255 >> 8
// = 254 (0xFE), and at alpha 254 it gives 253 (0xFD). The top byte is cleared even at alpha 0. The
// 16-bit fills store opaque white whole, and at alpha 0 they leave the pixel alone.
TEST_F(DDImageTest, FillFormulas) {
  struct Case {
    Desk desk;
    Color color;
    uint32_t dest, want;
  } cases[] = {
      {Desk::X8888, Color(255, 255, 255, 255), 0xAB000000u, 0x00FEFEFEu},
      {Desk::X8888, Color(255, 255, 255, 254), 0u, 0x00FDFDFDu},
      {Desk::X8888, Color(10, 20, 30, 0), 0xAB123456u, 0x00123456u},
      {Desk::R565, Color(255, 255, 255, 255), 0u, 0xFFFFu},
      {Desk::R565, Color(10, 20, 30, 0), 0x8A51u, 0x8A51u},
      {Desk::R555, Color(255, 255, 255, 255), 0u, 0x7FFFu},
      // 16 bits, alpha 128 of red over white: per channel S + the destination's share
      {Desk::R565, Color(255, 0, 0, 128), 0xFFFFu, Pack565(15 + 15, 31, 15)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(LumoTest::DeskName(c.desk));
    Windowed(c.desk);
    auto img = SurfaceImage(4, 3, c.dest);
    // The rectangle is x, y, width, height, so it covers pixels 1 and 2 of row 1. The checks on
    // (0, 1) and (1, 0) catch a fill that starts one pixel early in either direction.
    img->FillRect(Rect(1, 1, 2, 1), c.color, DRAWMODE_NORMAL);
    EXPECT_EQ(img->mLastPath, DDImage::DrawPath::Surface);
    EXPECT_EQ(Px(*img, 1, 1), c.want);
    EXPECT_EQ(Px(*img, 2, 1), c.want);
    EXPECT_EQ(Px(*img, 0, 1), c.dest);
    EXPECT_EQ(Px(*img, 1, 0), c.dest);
    EXPECT_EQ(img->mBits, nullptr) << "the surface is the only copy after drawing on it";
  }
}

TEST_F(DDImageTest, AdditiveFillSaturates) {
  Windowed(Desk::R565);
  {
  // Each channel has to clamp inside its own field: red 16 + 31 = 47 stops at 31, green 1 + 63 =
  // 64 at 63 and blue 62 at 31. Without the clamp the carry would run into the next channel. The
  // block destroys both images before the desk changes.
  auto img = SurfaceImage(2, 1, Pack565(16, 1, 31));
  img->FillRect(Rect(0, 0, 2, 1), Color(255, 255, 255, 255), DRAWMODE_ADDITIVE);
  EXPECT_EQ(Px(*img, 0, 0), 0xFFFFu);
  auto half = SurfaceImage(1, 1, 0);
  half->FillRect(Rect(0, 0, 1, 1), Color(255, 128, 0, 128), DRAWMODE_ADDITIVE);
  // red (128 * 255 / 255) >> 3 = 16, green (128 * 128 / 255) >> 2 = 16
  EXPECT_EQ(Px(*half, 0, 0), Pack565(16, 16, 0));
  }

  Windowed(Desk::X8888);
  auto wide = SurfaceImage(1, 1, 0xAAF0F0F0u);
  // Red 0xF0 + 0x20 = 0x110 clamps to 0xFF, green 0xF0 + 0x08 = 0xF8 fits, and blue gains nothing.
  wide->FillRect(Rect(0, 0, 1, 1), Color(32, 8, 0, 255), DRAWMODE_ADDITIVE);
  EXPECT_EQ(Px(*wide, 0, 0), 0x00FFF8F0u) << "saturated, and the top byte cleared";
}

TEST_F(DDImageTest, LinesRoundDownAndAxisLinesBecomeFills) {
  Windowed(Desk::R565);
  auto img = SurfaceImage(16, 12, 0);
  img->DrawLine(1.0, 1.0, 5.0, 3.0, Color::White, DRAWMODE_NORMAL);
  // A sloped line goes through the blend even when opaque, and the blend rounds down: 31 * 255 >>
  // 8 = 30 and 63 * 255 >> 8 = 62. Both end points are drawn.
  EXPECT_EQ(Px(*img, 1, 1), Pack565(30, 62, 30));
  EXPECT_EQ(Px(*img, 5, 3), Pack565(30, 62, 30));
  // Vertical and horizontal lines take the fill formula, which stores white whole.
  img->DrawLine(10.0, 5.0, 10.0, 9.0, Color::White, DRAWMODE_NORMAL);
  for (int y = 5; y <= 9; ++y)
    EXPECT_EQ(Px(*img, 10, y), 0xFFFFu) << y;
  EXPECT_EQ(Px(*img, 10, 10), 0u);
  // A horizontal anti-aliased line also becomes a plain fill. Its ends are truncated, 3.7 to 3 and
  // 8.2 to 8, and both are included, so the end pixels carry full white instead of a partial
  // weight.
  img->DrawLineAA(3.7, 2.0, 8.2, 2.0, Color::White, DRAWMODE_NORMAL);
  EXPECT_EQ(Px(*img, 3, 2), 0xFFFFu);
  EXPECT_EQ(Px(*img, 8, 2), 0xFFFFu);
  EXPECT_EQ(Px(*img, 9, 2), 0u);
  // A diagonal additive anti-aliased line draws nothing.
  img->DrawLineAA(0.0, 11.0, 6.0, 5.0, Color::White, DRAWMODE_ADDITIVE);
  // Pixel (3, 8) is the exact middle of the line from (0, 11) to (6, 5), so a drawn line would
  // have to touch it.
  EXPECT_EQ(Px(*img, 3, 8), 0u);
}

// The longer axis leads the walk: from x = 0 to x = 10 there are 11 steps with both ends counted,
// and y never passes 4. An extra step at the end would show as a twelfth pixel or one outside the
// box.
TEST_F(DDImageTest, LineWalkStopsAtTheBoxOfItsEnds) {
  Windowed(Desk::X8888);
  auto img = SurfaceImage(12, 12, 0);
  img->DrawLine(0.0, 0.0, 10.0, 4.0, Color::White, DRAWMODE_NORMAL);
  int drawn = 0;
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 12; ++x)
      if (Px(*img, x, y)) {
        ++drawn;
        EXPECT_LE(x, 10);
        EXPECT_LE(y, 4);
      }
  EXPECT_EQ(drawn, 11) << "one pixel per column";
  EXPECT_EQ(Px(*img, 0, 0), 0x00FEFEFEu);
}

// The line drops half a row per column, so odd columns split their weight between two rows, 127
// above and 128 below, while even columns put 255 on one row. With the packed white of 254 these
// weights give 126, 127 and 253 per channel.
TEST_F(DDImageTest, AntiAliasedLineWeights) {
  Windowed(Desk::X8888);
  // The background is black with a full top byte. Black adds nothing to the blended colour, and
  // the 0xFF byte tells untouched pixels from drawn ones, whose top byte is cleared.
  auto img = SurfaceImage(16, 8, 0xFF000000u);
  img->DrawLineAA(0.0, 0.0, 10.0, 5.0, Color::White, DRAWMODE_NORMAL);
  auto grey = [](uint32_t v) { return v | v << 8 | v << 16; };
  EXPECT_EQ(Px(*img, 0, 0), grey((254 * 255) >> 8)); // full weight, top byte cleared
  EXPECT_EQ(Px(*img, 1, 0), grey((254 * 127) >> 8));
  EXPECT_EQ(Px(*img, 1, 1), grey((254 * 128) >> 8));
  EXPECT_EQ(Px(*img, 2, 1), grey((254 * 255) >> 8));
  EXPECT_EQ(Px(*img, 9, 4), grey((254 * 127) >> 8));
  EXPECT_EQ(Px(*img, 10, 5), grey((254 * 127) >> 8)); // the last pixel alone, with the last error
  EXPECT_EQ(Px(*img, 0, 1), 0xFF000000u) << "untouched";
}

TEST_F(DDImageTest, AntiAliasedLineStaysInsideAtTheEdges) {
  // Lines whose truncated ends lie on one row (or column) while the real ones run
  // backwards along it: the walk keeps to that row instead of leaving the surface.
  Windowed(Desk::R565);
  auto img = SurfaceImage(40, 12, 0);
  // Row 11 is the last of 12. The ends 11.7 and 11.2 both truncate to 11 although y really falls,
  // so a walk that followed the real direction could step to a row that does not exist.
  img->DrawLineAA(0.0, 11.7, 30.0, 11.2, Color::White, DRAWMODE_NORMAL);
  EXPECT_NE(Px(*img, 20, 11), 0u);
  // The same case turned by a quarter: 39.9 and 39.2 both truncate to 39, the last of the 40
  // columns.
  img->DrawLineAA(39.9, 0.0, 39.2, 10.0, Color::White, DRAWMODE_NORMAL);
  EXPECT_NE(Px(*img, 39, 5), 0u);
  // Both ends in one pixel: that pixel alone.
  img->DrawLineAA(5.2, 5.2, 5.7, 5.6, Color::White, DRAWMODE_NORMAL);
  EXPECT_NE(Px(*img, 5, 5), 0u);
  EXPECT_EQ(Px(*img, 6, 5), 0u);
}

// Read-back shifts each field up and does not repeat its high bits below. A full 5-bit field
// becomes 31 << 3 = 0xF8 and a full 6-bit one 63 << 2 = 0xFC, so white does not survive a trip
// through a 16-bit surface. Alpha comes back as 0xFF.
TEST_F(DDImageTest, ReadBackLeavesTheLowBitsEmpty) {
  struct Case {
    Desk desk;
    uint32_t raw, argb;
  } cases[] = {{Desk::R565, 0xFFFFu, 0xFFF8FCF8u}, {Desk::R555, 0x7FFFu, 0xFFF8F8F8u},
               {Desk::X8888, 0x00123456u, 0xFF123456u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(LumoTest::DeskName(c.desk));
    Windowed(c.desk);
    auto img = SurfaceImage(3, 2, c.raw);
    uint32_t* bits = img->GetBits();
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits[5], c.argb);
    // The image has 3 * 2 = 6 pixels, so index 6 is the word just past them. It must still hold
    // the guard after the read-back, which shows that the conversion wrote no pixel too many.
    EXPECT_EQ(bits[6], static_cast<uint32_t>(MemoryImage::GUARD_WORD));
  }
}

// A key must never equal the surface value of a visible pixel, or that pixel would vanish in keyed
// blits. Collisions are judged after conversion to the desk format: in 5-6-5, opaque 0xFF000001
// also becomes 0, so with 0 and 0xF800 taken the search ends at 1.
TEST_F(DDImageTest, SurfaceGenerationChoosesTheColourKey) {
  struct Case {
    Desk desk;
    std::vector<uint32_t> pixels;
    bool firstPixel;
    bool keyed;
    uint32_t key;
  } cases[] = {
      // all opaque: no key
      {Desk::R565, {0xFFFF0000u, 0xFF00FF00u}, false, false, 0},
      // the first transparent pixel's colour when nothing opaque shares it
      {Desk::R565, {0xFF000000u, 0x00FF0000u}, false, true, 0xF800},
      // it collides with opaque red: the lowest value no visible pixel uses
      {Desk::R565, {0xFF000000u, 0x00FF0000u, 0xFFFF0000u, 0xFF000001u}, false, true, 1},
      {Desk::X8888, {0x00000000u, 0xFF102030u}, false, true, 0},
      {Desk::X8888, {0x00000000u, 0xFF000000u}, false, true, 1},
      // the first pixel's value, with transparent pixels keeping their colour
      {Desk::R565, {0xFFFF00FFu, 0x0000FF00u, 0xFF123456u}, true, true, 0xF81F},
  };
  for (const Case& c : cases) {
    Windowed(c.desk);
    DDImage img(mDisplay.get());
    img.Create(static_cast<int>(c.pixels.size()), 1);
    std::copy(c.pixels.begin(), c.pixels.end(), img.GetBits());
    img.BitsChanged();
    // This has to be set before GenerateSurface, which picks the key while it converts the pixels.
    img.mFirstPixelTrans = c.firstPixel;
    ASSERT_TRUE(img.GenerateSurface());
    DDrawTest::SurfaceInfo info;
    ASSERT_TRUE(DDrawTest::Describe(img.mSurface, info));
    EXPECT_EQ(info.hasKey, c.keyed);
    if (c.keyed) {
      EXPECT_EQ(info.key, c.key);
    }
    if (c.firstPixel) {
      EXPECT_EQ(Px(img, 1, 0), 0x07E0u) << "a transparent pixel keeps its colour";
    }
  }
}

// A colour key can express only drawn or skipped, so one pixel of alpha 0x80 is enough to refuse
// the surface. GetSurface then returns null and mWantDDSurface is off afterwards.
TEST_F(DDImageTest, TranslucentImagesGetNoSurface) {
  Windowed(Desk::R565);
  DDImage img(mDisplay.get());
  img.Create(2, 1);
  img.GetBits()[0] = 0xFFFFFFFFu;
  img.GetBits()[1] = 0x80FFFFFFu;
  img.BitsChanged();
  EXPECT_EQ(img.GetSurface(), nullptr);
  EXPECT_FALSE(img.mWantDDSurface);
}

// The image counts its locks and keeps the surface locked until the last one is released. An
// unmatched unlock returns false and leaves the count at 0; a count of -1 would make the next lock
// look like a nested one.
TEST_F(DDImageTest, LocksNestAndUnmatchedUnlocksAreIgnored) {
  Windowed(Desk::R565);
  auto img = SurfaceImage(2, 2, 0);
  DDrawTest::SurfaceInfo info;
  ASSERT_TRUE(img->LockSurface());
  ASSERT_TRUE(img->LockSurface());
  EXPECT_TRUE(img->UnlockSurface());
  DDrawTest::Describe(img->mSurface, info);
  EXPECT_EQ(info.lockCount, 1);
  EXPECT_TRUE(img->UnlockSurface());
  DDrawTest::Describe(img->mSurface, info);
  EXPECT_EQ(info.lockCount, 0);
  EXPECT_FALSE(img->UnlockSurface());
  EXPECT_EQ(img->mLockCount, 0);
  ASSERT_TRUE(img->LockSurface()) << "the next lock works as the first";
  img->UnlockSurface();

  // The display's 3D draw target refuses software locks.
  mDisplay->mIs3D = true;
  EXPECT_FALSE(mDisplay->GetScreenImage()->LockSurface());
  EXPECT_EQ(mDisplay->GetScreenImage()->mLockCount, 0);
  // The flag is put back so that the fixture's teardown meets the display in its 2D state.
  mDisplay->mIs3D = false;
}

TEST_F(DDImageTest, AFailedFillLeavesNoSurfaceBehind) {
  Windowed(Desk::R565);
  DDImage img(mDisplay.get());
  img.Create(2, 2);
  std::fill(img.GetBits(), img.GetBits() + 4, 0xFF00FF00u);
  img.BitsChanged();
  // Makes the Lock that the surface fill depends on fail, after the surface itself could be
  // created. GenerateSurface must then drop the half-made surface, since an unfilled one would
  // later pass for valid pixels.
  DDrawTest::FailCall("Lock", DDERR_SURFACEBUSY);
  EXPECT_FALSE(img.GenerateSurface());
  EXPECT_EQ(img.mSurface, nullptr);
  // The exact 0xFF in green shows that these are the original pixels: a trip through 5-6-5 would
  // have returned 0xFC.
  EXPECT_EQ(img.GetBits()[3], 0xFF00FF00u) << "the memory copy stays";
}

TEST_F(DDImageTest, VideoMemorySwitchAndDeleteSurfaceKeepThePixels) {
  Windowed(Desk::X8888);
  auto img = SurfaceImage(2, 2, 0x00AABBCCu);
  img->SetVideoMemory(false); // unchanged: nothing happens
  EXPECT_NE(img->mSurface, nullptr);
  // Changing the memory kind needs a new surface, so the old one is dropped after its pixels are
  // read back. The checks look at mBits directly because GetBits could do the read-back itself and
  // hide a missing one.
  img->SetVideoMemory(true);
  EXPECT_EQ(img->mSurface, nullptr);
  ASSERT_NE(img->mBits, nullptr);
  EXPECT_EQ(img->mBits[3], 0xFFAABBCCu);

  auto other = SurfaceImage(1, 1, 0x00010203u);
  other->DeleteSurface();
  ASSERT_NE(other->mBits, nullptr) << "read back before the surface went";
  EXPECT_EQ(other->mBits[0], 0xFF010203u);
}

// An image can live longer than its display, and its surface may then hold the sole copy of the
// pixels. Unequal channels show up a swapped or misplaced field: 5-6-5 values 31, 32, 1 become
// 0xF8, 0x80, 0x08.
TEST_F(DDImageTest, PixelsOfASurfaceOutlivingItsDisplayAreKept) {
  struct Case {
    Desk desk;
    uint32_t raw, argb;
  } cases[] = {{Desk::R565, Pack565(31, 32, 1), 0xFFF88008u},
               {Desk::R555, Pack555(1, 16, 31), 0xFF0880F8u},
               {Desk::X8888, 0x00123456u, 0xFF123456u}};
  for (const Case& c : cases) {
    SCOPED_TRACE(LumoTest::DeskName(c.desk));
    Windowed(c.desk);
    // Two images are needed because each way of rescuing the pixels, GetBits and DeleteSurface,
    // uses up the state being tested.
    auto readBack = SurfaceImage(2, 1, c.raw);
    auto deleted = SurfaceImage(2, 1, c.raw);
    // Destroying the display clears mDDInterface in the images that remain, so neither call below
    // can rely on it.
    mDisplay.reset();
    ASSERT_EQ(readBack->mDDInterface, nullptr);
    uint32_t* bits = readBack->GetBits();
    ASSERT_NE(bits, nullptr);
    EXPECT_EQ(bits[1], c.argb);

    deleted->DeleteSurface();
    EXPECT_EQ(deleted->mSurface, nullptr);
    ASSERT_NE(deleted->mBits, nullptr) << "read back before the surface went";
    EXPECT_EQ(deleted->mBits[0], c.argb);
  }
}

TEST_F(DDImageTest, PurgeReinitAndChangedBits) {
  Windowed(Desk::R565);
  DDImage img(mDisplay.get());
  img.Create(2, 1);
  img.GetBits()[0] = 0xFFFF0000u;
  img.GetBits()[1] = 0xFF0000FFu;
  img.BitsChanged();
  // PurgeBits has two ways. Without a surface it must keep the pixels recoverable, as the later
  // GenerateSurface proves; with a surface in 2D it simply frees the memory copy.
  img.PurgeBits();
  EXPECT_EQ(img.mSurface, nullptr) << "never had a surface: the memory purge";
  ASSERT_TRUE(img.GenerateSurface());
  EXPECT_EQ(Px(img, 0, 0), 0xF800u) << "the surface is filled from the purged pixels";
  img.PurgeBits();
  EXPECT_NE(img.mSurface, nullptr);
  EXPECT_EQ(img.mBits, nullptr) << "in 2D the surface is the only copy";

  // Changed bits drop the surface; the next Reinit makes it again from them.
  uint32_t* bits = img.GetBits();
  ASSERT_NE(bits, nullptr);
  // 0xF8 in red, where 0xFF was written, shows that the pixels were read back from the 5-6-5
  // surface.
  EXPECT_EQ(bits[0], 0xFFF80000u);
  bits[1] = 0xFF00FF00u;
  // BitsChanged must follow each edit made through GetBits. It drops the outdated surface but
  // leaves mWantDDSurface set, and that is what lets Reinit build a new one.
  img.BitsChanged();
  EXPECT_EQ(img.mSurface, nullptr);
  EXPECT_TRUE(img.mWantDDSurface);
  img.Reinit();
  ASSERT_NE(img.mSurface, nullptr);
  EXPECT_EQ(Px(img, 1, 0), 0x07E0u);

  // An adopted surface stays through purges and native-data drops.
  DDImage adopted(mDisplay.get());
  // Both images now refer to one surface. The adopted one has no pixels of its own to rebuild it
  // from, so the purge and DeleteNativeData must leave the surface in place. Its width comes from
  // the surface.
  adopted.SetSurface(img.mSurface);
  adopted.PurgeBits();
  adopted.DeleteNativeData();
  EXPECT_EQ(adopted.mSurface, img.mSurface);
  EXPECT_EQ(adopted.GetWidth(), 2);
}

TEST_F(DDImageTest, KeyFromTheSurfacesFirstPixel) {
  Windowed(Desk::X8888);
  DDImage img(mDisplay.get());
  img.Create(3, 1);
  img.GetBits()[0] = 0xFF00FF00u; // the colour to be transparent
  img.GetBits()[1] = 0xFF123456u;
  img.GetBits()[2] = 0xFF00FF00u;
  img.BitsChanged();
  img.mFirstPixelTrans = true;
  img.SetImageMode(true, false);
  // The key is the raw value of pixel 0, without its alpha byte: 0xFF00FF00 gives 0x0000FF00. The
  // pixel is opaque in memory and is still skipped by the keyed blit below.
  img.GenerateSurfaceFirstPixelKey();
  DDrawTest::SurfaceInfo info;
  ASSERT_TRUE(DDrawTest::Describe(img.mSurface, info));
  EXPECT_TRUE(info.hasKey);
  EXPECT_EQ(info.key, 0x0000FF00u);
  auto dst = SurfaceImage(3, 1, 0x00ABCDEFu);
  dst->SoftBlit(&img, 0, 0, Rect(0, 0, 3, 1), Color::White);
  EXPECT_EQ(Px(*dst, 0, 0), 0x00ABCDEFu) << "keyed out";
  EXPECT_EQ(Px(*dst, 1, 0), 0x00123456u);
}

TEST_F(DDImageTest, DispatchChoosesTheWay) {
  Windowed(Desk::R565);
  auto src = LumoTest::SolidImage(2, 2, 0xFFFFFFFFu);
  Rect all(0, 0, 2, 2);

  // A destination with transparent pixels draws in memory and drops its surface...
  DDImage keyed(mDisplay.get());
  keyed.Create(4, 4);
  keyed.GetBits()[0] = 0xFFFF0000u; // the rest stays transparent
  keyed.BitsChanged();
  ASSERT_TRUE(keyed.GenerateSurface());
  // A blit onto a keyed surface could write the key value as a visible colour, so this one goes to
  // memory. The surface is then out of date and is dropped. Index 5 below is pixel (1, 1) of a row
  // of 4.
  keyed.Blit(src.get(), 1, 1, all, Color::White, DRAWMODE_NORMAL);
  EXPECT_EQ(keyed.mLastPath, DDImage::DrawPath::Memory);
  EXPECT_EQ(keyed.mSurface, nullptr);
  EXPECT_EQ(keyed.GetBits()[5] >> 24, 255u);

  // ...unless its key comes from the first pixel.
  DDImage first(mDisplay.get());
  first.Create(4, 4);
  first.GetBits()[0] = 0xFFFF00FFu;
  first.BitsChanged();
  first.mFirstPixelTrans = true;
  // No surface exists yet at this point; the blit makes one before it draws.
  first.Blit(src.get(), 1, 1, all, Color::White, DRAWMODE_NORMAL);
  EXPECT_EQ(first.mLastPath, DDImage::DrawPath::Surface);
  ASSERT_NE(first.mSurface, nullptr);
  EXPECT_EQ(Px(first, 1, 1), 0xFFFFu);
  EXPECT_TRUE(src->mDrawn);

  // While 3D is on, the cursor areas still draw on their surfaces; other images do not.
  auto plain = SurfaceImage(4, 4, 0);
  mDisplay->mIs3D = true;
  mDisplay->mOldCursorAreaImage->Blit(src.get(), 0, 0, all, Color::White, DRAWMODE_NORMAL);
  EXPECT_EQ(mDisplay->mOldCursorAreaImage->mLastPath, DDImage::DrawPath::Surface);
  plain->Blit(src.get(), 0, 0, all, Color::White, DRAWMODE_NORMAL);
  EXPECT_EQ(plain->mLastPath, DDImage::DrawPath::Memory);
  // The line slopes on purpose: an axis-parallel one would turn into a fill and test a different
  // operation.
  plain->DrawLine(0.0, 0.0, 3.0, 2.0, Color::White, DRAWMODE_NORMAL);
  EXPECT_EQ(plain->mLastPath, DDImage::DrawPath::Memory);
  mDisplay->mIs3D = false;
}

TEST_F(DDImageTest, SurfaceSourcesGoThroughDirectDrawAndKeepTheCallersLock) {
  Windowed(Desk::R565);
  DDImage src(mDisplay.get());
  src.Create(2, 1);
  src.GetBits()[0] = 0xFFFF0000u;
  src.GetBits()[1] = 0x00000000u;
  src.BitsChanged();
  ASSERT_TRUE(src.GenerateSurface());
  auto dst = SurfaceImage(4, 1, 0x001F);
  // DirectDraw cannot Blt to a locked surface, so SoftBlit has to release the caller's lock and
  // take it again. The image's count stays at 2 while the surface itself holds one lock.
  ASSERT_TRUE(dst->LockSurface());
  ASSERT_TRUE(dst->LockSurface());
  DDrawTest::EnableLog(true);
  // Cleared after the two locks, so that the entries counted below come from SoftBlit alone.
  DDrawTest::Log().clear();
  dst->SoftBlit(&src, 1, 0, Rect(0, 0, 2, 1), Color::White);
  ASSERT_EQ(DDrawTest::Log().size(), 2u);
  EXPECT_EQ(DDrawTest::Log()[0], "Blt keysrc");
  EXPECT_EQ(dst->mLockCount, 2);
  DDrawTest::SurfaceInfo info;
  DDrawTest::Describe(dst->mSurface, info);
  EXPECT_EQ(info.lockCount, 1) << "locked again after the Blt";
  dst->UnlockSurface();
  dst->UnlockSurface();
  EXPECT_EQ(Px(*dst, 1, 0), 0xF800u);
  EXPECT_EQ(Px(*dst, 2, 0), 0x001Fu) << "the keyed pixel is skipped";
}

// A tinted channel is the product shifted by 8: 255 * 128 >> 8 = 127, stored as 0x7F, or as 15 and
// 31 in 5- and 6-bit fields. Tint 200, 100, 50 gives 199, 99, 49, which is 0xC76331. Untinted
// translucent white uses other arithmetic and ends at 0x80.
TEST_F(DDImageTest, RunWalkFormulas) {
  struct Case {
    Desk desk;
    uint32_t src;
    Color color;
    uint32_t dest, want;
  } cases[] = {
      {Desk::R565, 0xFFFFFFFFu, Color(128, 128, 128, 255), 0u, Pack565(15, 31, 15)},
      {Desk::R555, 0xFFFFFFFFu, Color(128, 128, 128, 255), 0u, Pack555(15, 15, 15)},
      {Desk::X8888, 0xFFFFFFFFu, Color(128, 128, 128, 255), 0xAA000000u, 0x007F7F7Fu},
      // a tint with alpha 0 leaves the colour and clears the top byte
      {Desk::X8888, 0xFFFFFFFFu, Color(200, 100, 50, 0), 0xAA102030u, 0x00102030u},
      {Desk::R565, 0xFFFFFFFFu, Color(200, 100, 50, 0), 0x1234u, 0x1234u},
      // translucent white: the top byte takes the source alpha
      {Desk::X8888, 0x80FFFFFFu, Color::White, 0u, 0x80808080u},
      // per-channel tint
      {Desk::X8888, 0xFFFFFFFFu, Color(200, 100, 50, 255), 0u, 0x00C76331u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(LumoTest::DeskName(c.desk));
    Windowed(c.desk);
    // 300 equal pixels exceed what a run length held in one byte could count. Checking pixels 0
    // and 299 shows that the walk reaches the end of the row.
    auto src = LumoTest::SolidImage(300, 1, c.src); // one run longer than 255
    auto dst = SurfaceImage(300, 1, c.dest);
    dst->Blit(src.get(), 0, 0, Rect(0, 0, 300, 1), c.color, DRAWMODE_NORMAL);
    EXPECT_EQ(Px(*dst, 0, 0), c.want);
    EXPECT_EQ(Px(*dst, 299, 0), c.want);
  }
}

TEST_F(DDImageTest, MirroredBlitsReverseTheRow) {
  Windowed(Desk::X8888);
  MemoryImage src;
  src.Create(3, 1);
  src.GetBits()[0] = 0xFF0000AAu;
  src.GetBits()[1] = 0xFF0000BBu;
  src.GetBits()[2] = 0xFF0000CCu;
  src.BitsChanged();
  auto dst = SurfaceImage(3, 1, 0);
  // An opaque, untinted source is copied as a whole word, so its 0xFF top byte arrives too. The
  // additive blit below clears that byte and adds per channel: 0xCC + 0x01 = 0xCD.
  dst->BlitMirrored(&src, 0, 0, Rect(0, 0, 3, 1), Color::White, DRAWMODE_NORMAL);
  EXPECT_EQ(Px(*dst, 0, 0), 0xFF0000CCu);
  EXPECT_EQ(Px(*dst, 2, 0), 0xFF0000AAu);
  auto add = SurfaceImage(3, 1, 0x00000001u);
  add->BlitMirrored(&src, 0, 0, Rect(0, 0, 3, 1), Color::White, DRAWMODE_ADDITIVE);
  EXPECT_EQ(Px(*add, 0, 0), 0x000000CDu);
  EXPECT_EQ(Px(*add, 2, 0), 0x000000ABu);
}

TEST_F(DDImageTest, AdditiveBlits) {
  Windowed(Desk::R565);
  auto white = LumoTest::SolidImage(2, 1, 0xFFFFFFFFu);
  auto dst = SurfaceImage(2, 1, 0xFFFF);
  dst->Blit(white.get(), 0, 0, Rect(0, 0, 2, 1), Color::White, DRAWMODE_ADDITIVE);
  EXPECT_EQ(Px(*dst, 0, 0), 0xFFFFu);
  auto half = SurfaceImage(1, 1, 0);
  // The additive blit rounds down by a shift, 255 * 128 >> 8 = 127, so red becomes 15. The
  // additive fill divides by 255 and gets 16 for the same alpha; the two formulas are not
  // interchangeable.
  half->Blit(white.get(), 0, 0, Rect(0, 0, 1, 1), Color(255, 255, 255, 128), DRAWMODE_ADDITIVE);
  EXPECT_EQ(Px(*half, 0, 0), Pack565(15, 31, 15));
  auto none = LumoTest::SolidImage(2, 1, 0x00000000u);
  auto keep = SurfaceImage(2, 1, 0x1234);
  keep->Blit(none.get(), 0, 0, Rect(0, 0, 2, 1), Color::White, DRAWMODE_ADDITIVE);
  EXPECT_EQ(Px(*keep, 1, 0), 0x1234u);
}

TEST_F(DDImageTest, VolatileSourcesBlendDirectly) {
  Windowed(Desk::X8888);
  auto src = LumoTest::SolidImage(1, 1, 0x80FF0000u);
  // A volatile source is blended straight from its pixels. The top byte of the result is 0 here,
  // whereas the run walk stores the source alpha in it.
  src->SetVolatile(true);
  auto dst = SurfaceImage(1, 1, 0x000000FFu);
  dst->Blit(src.get(), 0, 0, Rect(0, 0, 1, 1), Color::White, DRAWMODE_NORMAL);
  // rb = ((0xFF0000 - 0xFF) * 128 >> 8) + 0xFF, wrapping
  uint32_t rb = (((0xFF0000u - 0xFFu) * 128u) >> 8) + 0xFFu;
  EXPECT_EQ(Px(*dst, 0, 0), rb & 0xFF00FFu);
}

TEST_F(DDImageTest, NearestStretchMirrored) {
  Windowed(Desk::X8888);
  MemoryImage src;
  src.Create(2, 1);
  src.GetBits()[0] = 0xFF0000AAu;
  src.GetBits()[1] = 0xFF0000BBu;
  src.BitsChanged();
  auto dst = SurfaceImage(4, 1, 0);
  // Two source pixels stretch over four, so each covers two columns, and the mirror puts the last
  // source pixel on the left.
  dst->BlitStretchedMirrored(&src, Rect(0, 0, 4, 1), Rect(0, 0, 2, 1), Rect(0, 0, 4, 1), Color::White,
                             DRAWMODE_NORMAL, true);
  EXPECT_EQ(Px(*dst, 3, 0), 0xFF0000AAu);
  EXPECT_EQ(Px(*dst, 2, 0), 0xFF0000AAu);
  EXPECT_EQ(Px(*dst, 1, 0), 0xFF0000BBu);
  EXPECT_EQ(Px(*dst, 0, 0), 0xFF0000BBu);
}

// The image is placed at (1, 1), so its 6 columns fall on x = 1 to 6 and its 4 rows on y = 1 to 4.
// The outer columns and the last row are skipped while row 0 is drawn, which leaves x = 2 to 5 and
// y = 1 to 3.
TEST_F(DDImageTest, RotatedBlitAtAngleZeroSkipsTheEdgeColumns) {
  Windowed(Desk::X8888);
  auto src = LumoTest::SolidImage(6, 4, 0xFF204060u);
  auto dst = SurfaceImage(8, 6, 0);
  dst->BlitRotated(src.get(), 1.0f, 1.0f, Rect(0, 0, 6, 4), Rect(0, 0, 8, 6), Color::White, DRAWMODE_NORMAL,
                   0.0, 0.0f, 0.0f);
  EXPECT_EQ(dst->mLastPath, DDImage::DrawPath::Surface);
  EXPECT_EQ(Px(*dst, 1, 1), 0u) << "source column 0 stays undrawn";
  EXPECT_NE(Px(*dst, 2, 1), 0u);
  EXPECT_NE(Px(*dst, 5, 3), 0u);
  EXPECT_EQ(Px(*dst, 6, 1), 0u) << "source column W - 1 stays undrawn";
  EXPECT_EQ(Px(*dst, 2, 4), 0u) << "source row H - 1 stays undrawn";
}

TEST_F(DDImageTest, CoverageFillWeightsEachPixel) {
  Windowed(Desk::X8888);
  auto img = SurfaceImage(4, 1, 0x00000000u);
  Span span{0, 0, 3};
  const unsigned char coverage[4] = {255, 127, 0, 255};
  // The span is 3 pixels wide, so the fourth coverage value of 255 must have no effect. Coverage
  // 127 gives a = 128 * 255 >> 8 = 127, and coverage 0 gives 255 >> 8 = 0, which leaves the pixel
  // as it was.
  img->FillSpansCoverage(&span, 1, Color(255, 255, 255, 255), DRAWMODE_NORMAL, coverage, 0, 0, 4, 1);
  // a = ((c + 1) * 255) >> 8; the packed colour is 254 per channel
  auto grey = [](uint32_t v) { return v | v << 8 | v << 16; };
  EXPECT_EQ(Px(*img, 0, 0), grey((254 * 255) >> 8));
  EXPECT_EQ(Px(*img, 1, 0), grey((254 * 127) >> 8));
  EXPECT_EQ(Px(*img, 2, 0), 0u);
  EXPECT_EQ(Px(*img, 3, 0), 0u) << "outside the span";
  img->FillSpansCoverage(&span, 0, Color::White, DRAWMODE_NORMAL, coverage, 0, 0, 4, 1);
  EXPECT_EQ(Px(*img, 2, 0), 0u);
}

TEST_F(DDImageTest, FastStretchOfSurfaceSourcesUsesDirectDraw) {
  Windowed(Desk::R565);
  DDImage src(mDisplay.get());
  src.Create(2, 2);
  std::fill(src.GetBits(), src.GetBits() + 4, 0xFFFF0000u);
  src.BitsChanged();
  auto dst = SurfaceImage(4, 4, 0);
  // The source has no surface yet; the blit has to make one before DirectDraw can stretch it.
  dst->BlitStretched(&src, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4), Color::White, DRAWMODE_NORMAL, true);
  EXPECT_EQ(dst->mLastPath, DDImage::DrawPath::DirectDraw);
  EXPECT_EQ(Px(*dst, 3, 3), 0xF800u);
  // A tinted one samples in software.
  dst->BlitStretched(&src, Rect(0, 0, 4, 4), Rect(0, 0, 2, 2), Rect(0, 0, 4, 4), Color(128, 128, 128, 255),
                     DRAWMODE_NORMAL, true);
  EXPECT_EQ(dst->mLastPath, DDImage::DrawPath::Surface);
  EXPECT_EQ(Px(*dst, 3, 3), 0x7800u);
}

TEST_F(DDImageTest, TriangleDriversGetOnlyTheFormatsTheyKnow) {
  InitTriangleFillers();
  Windowed(Desk::R565);
  auto src = LumoTest::SolidImage(2, 2, 0xFFFFFFFFu);
  auto rgb = SurfaceImage(8, 8, 0);
  // The triangle covers the upper left half of the 8 by 8 surface: (1, 1) lies inside and (7, 7)
  // beyond the slanted edge. Each vertex holds x, y and then the texture coordinates from 0 to 1.
  const TriVertex tri[1][3] = {{TriVertex(0, 0, 0, 0), TriVertex(8, 0, 1, 0), TriVertex(0, 8, 0, 1)}};
  rgb->BlitTriangles(src.get(), tri, 1, Rect(0, 0, 8, 8), Color::White, DRAWMODE_NORMAL, 0, 0, false);
  EXPECT_EQ(rgb->mLastPath, DDImage::DrawPath::Surface);
  EXPECT_EQ(Px(*rgb, 1, 1), 0xFFFFu) << "the 5-6-5 filler drew the white texture";
  EXPECT_EQ(Px(*rgb, 7, 7), 0u);
  auto moved = SurfaceImage(8, 8, 0);
  Matrix3 m;
  m.Translate(2, 2);
  moved->BlitMatrix(src.get(), 0, 0, m, Rect(0, 0, 8, 8), Color::White, DRAWMODE_NORMAL, Rect(0, 0, 2, 2), false);
  EXPECT_EQ(moved->mLastPath, DDImage::DrawPath::Surface);
  int lit = 0;
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      lit += Px(*moved, x, y) == 0xFFFFu;
  EXPECT_GT(lit, 0) << "the matrix blit drew through the rasteriser";

  // A 16-bit surface in blue-green-red order: no filler writes it, so memory draws.
  DDSURFACEDESC2 desc{};
  desc.dwSize = kDDSurfaceDesc2Size;
  desc.dwFlags = DDSD_CAPS | DDSD_WIDTH | DDSD_HEIGHT | DDSD_PIXELFORMAT;
  desc.dwWidth = desc.dwHeight = 4;
  desc.ddsCaps.dwCaps = DDSCAPS_OFFSCREENPLAIN | DDSCAPS_SYSTEMMEMORY;
  // The masks stand in the order red, green, blue, so red sits in the low 5 bits. The depth alone
  // looks like 5-6-5; choosing a filler by bit count would swap red and blue, so the masks must be
  // compared.
  desc.ddpfPixelFormat = {kDDPixelFormatSize, DDPF_RGB, 0, 16, 0x001F, 0x07E0, 0xF800, 0};
  IDirectDrawSurface7* s7 = nullptr;
  ASSERT_EQ(mDisplay->GetDirectDraw7()->CreateSurface(&desc, &s7, nullptr), DD_OK);
  IDirectDrawSurface* s1 = nullptr;
  ASSERT_EQ(s7->QueryInterface(IID_IDirectDrawSurface, reinterpret_cast<void**>(&s1)), DD_OK);
  // The older interface holds its own reference to the same surface, so this one can go at once.
  s7->Release();
  DDImage bgr(mDisplay.get());
  bgr.SetSurface(s1);
  // This relies on the image holding a reference of its own since SetSurface; otherwise the
  // surface would be gone before BlitTriangles uses it.
  s1->Release();
  bgr.SetImageMode(false, false);
  bgr.BlitTriangles(src.get(), tri, 1, Rect(0, 0, 4, 4), Color::White, DRAWMODE_NORMAL, 0, 0, false);
  EXPECT_EQ(bgr.mLastPath, DDImage::DrawPath::Memory);
}

} // namespace
