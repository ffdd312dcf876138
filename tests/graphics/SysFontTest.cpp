/*
 * Checks how a system font measures text and how it turns text into pixels on two kinds of
 * destination. For an ordinary image the text is rendered into a memory image and passed on
 * through Blit, where a capturing destination records it; on a display image GDI draws straight
 * onto the surface. The captured pixels are used to compare plain, shadowed, bold and duplicated
 * fonts, and the last test compares the two paths with each other.
 */
#include "graphics/SysFont.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "graphics/DDImage.h"
#include "graphics/Graphics.h"
#include "graphics/MemoryImage.h"
#include "platform/gdi/Gdi.h"
#include "tests/graphics/DisplayFixture.h"

using namespace Lumo;

namespace {

// Keeps a copy of every image blitted onto it, with where it went.
class CapturingImage : public Image {
public:
  CapturingImage(int w, int h) {
    mWidth = w;
    mHeight = h;
  }
  // Copies the pixels, so a shot stays valid whatever happens to the source image after the call.
  // Colour and draw mode are ignored, which means the shots show what the font itself rendered.
  void Blit(Image* image, int x, int y, const Rect& src, const Color&, int) override {
    auto* m = dynamic_cast<MemoryImage*>(image);
    ASSERT_NE(m, nullptr);
    Shot s{x, y, src, m->mWidth, m->mHeight, {}};
    const uint32_t* bits = m->GetBits();
    s.bits.assign(bits, bits + m->mWidth * m->mHeight);
    shots.push_back(s);
  }
  struct Shot {
    int x, y;
    Rect src;
    int w, h;
    std::vector<uint32_t> bits;
    uint32_t At(int px, int py) const { return bits[py * w + px]; }
  };
  std::vector<Shot> shots;
};

// Draws with the left edge at 10 and the baseline at 40, and expects the whole string to arrive as
// one blit. If none came, an empty shot is returned instead of indexing an empty list.
CapturingImage::Shot Render(SysFont& font, const std::u16string& text, const Color& color) {
  CapturingImage dest(200, 100);
  Graphics g(&dest);
  g.SetFont(&font);
  g.SetColor(color);
  g.DrawString(text, 10, 40);
  EXPECT_EQ(dest.shots.size(), 1u);
  return dest.shots.empty() ? CapturingImage::Shot{} : dest.shots[0];
}

} // namespace

TEST(SysFont, SizeAndMetricsAsGdiGivesThem) {
  SysFont font("Arial", 12);
  LOGFONTA lf{};
  ASSERT_EQ(GetObjectA(font.mHFont, sizeof lf, &lf), 60);
  // A negative height asks GDI for a character height, not a cell height. 12 points give 12 * 96 /
  // 72 = 16, and the 24 points further down give 32.
  EXPECT_EQ(lf.lfHeight, -16) << "12 points at 96 dots per inch";
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_EQ(lf.lfQuality, ANTIALIASED_QUALITY);
  EXPECT_EQ(font.GetAscent(), 15);
  EXPECT_EQ(font.GetHeight(), 19);
  EXPECT_EQ(font.GetDescent(), 4);
  EXPECT_EQ(font.GetLineSpacing(), 19);
  EXPECT_EQ(font.GetAscentPadding(), 0);

  EXPECT_EQ(font.StringWidth(u""), 0);
  int a = font.CharWidth(u'A'), b = font.CharWidth(u'B');
  EXPECT_GT(a, 0);
  EXPECT_EQ(font.StringWidth(u"AB"), a + b);
  EXPECT_EQ(font.StringWidth(u"A&B"), a + b + font.CharWidth(u'&')) << "no mnemonic prefixes";

  SysFont bold("Times New Roman", 24, true, true);
  GetObjectA(bold.mHFont, sizeof lf, &lf);
  EXPECT_EQ(lf.lfHeight, -32);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_EQ(lf.lfItalic, 1);
  EXPECT_GT(bold.GetHeight(), font.GetHeight());

  SysFont byApp(nullptr, "Tahoma", 9, 0);
  EXPECT_EQ(byApp.GetHeight(), SysFont("Tahoma", 9).GetHeight());
}

TEST(SysFont, MemoryPathRecoversColourAndCoverage) {
  SysFont font("Arial", 24);
  CapturingImage::Shot s = Render(font, u"H", Color(255, 0, 0));
  EXPECT_EQ(s.x, 10);
  EXPECT_EQ(s.y, 40 - font.GetAscent()) << "the top is the baseline less the ascent";
  EXPECT_EQ(s.w, font.StringWidth(u"H"));
  EXPECT_EQ(s.h, font.GetHeight());
  EXPECT_EQ(s.src, Rect(0, 0, s.w, s.h));
  EXPECT_EQ(s.At(0, 0), 0u) << "an untouched pixel is transparent";
  int solid = 0;
  // Pixels are ARGB with the coverage in the top byte. Since the text is pure red, green and blue
  // must be 0 at any coverage; the red of a partly covered pixel is left unchecked.
  for (uint32_t p : s.bits) {
    if (p >> 24 == 255) {
      EXPECT_EQ(p, 0xFFFF0000u) << "fully covered pixels are the text colour";
      ++solid;
    } else if (p != 0) {
      EXPECT_EQ(p & 0x00FFFF, 0u) << "partly covered pixels keep the colour";
    }
  }
  // Without this the loop would also pass on an image with no solid pixels.
  EXPECT_GT(solid, 20);
}

TEST(SysFont, ShadowLiesBelowAndRight) {
  SysFont plain("Arial", 24);
  SysFont shadowed("Arial", 24);
  shadowed.mDrawShadow = true;
  CapturingImage::Shot a = Render(plain, u"I", Color(255, 255, 255));
  CapturingImage::Shot b = Render(shadowed, u"I", Color(255, 255, 255));
  ASSERT_EQ(a.bits.size(), b.bits.size());
  int shadows = 0;
  // Looks for pixels the plain text leaves empty but whose upper left neighbour is fully inked;
  // there the shadow shows undiluted, as opaque black. Starting at 1 keeps that neighbour inside
  // the image.
  for (int y = 1; y < a.h; ++y)
    for (int x = 1; x < a.w; ++x)
      if (a.At(x - 1, y - 1) == 0xFFFFFFFFu && a.At(x, y) == 0) {
        EXPECT_EQ(b.At(x, y), 0xFF000000u) << x << "," << y;
        ++shadows;
      }
  EXPECT_GT(shadows, 0);

  // The duplicate gets its own GDI handle with the same height, but the shadow switch falls back
  // to off.
  std::unique_ptr<Font> copy(shadowed.Duplicate());
  auto* dup = static_cast<SysFont*>(copy.get());
  EXPECT_FALSE(dup->mDrawShadow);
  EXPECT_FALSE(dup->mSimulateBold);
  EXPECT_NE(dup->mHFont, shadowed.mHFont);
  EXPECT_EQ(dup->GetHeight(), shadowed.GetHeight());
  CapturingImage::Shot c = Render(*dup, u"I", Color(255, 255, 255));
  EXPECT_EQ(c.bits, a.bits) << "a duplicate draws without shadow";

  // Simulated bold widens nothing measured but inks one more column.
  SysFont bold("Arial", 24);
  bold.mSimulateBold = true;
  CapturingImage::Shot d = Render(bold, u"I", Color(255, 255, 255));
  // Counts partly covered pixels too, since any non-zero value is ink.
  auto inked = [](const CapturingImage::Shot& s) {
    int n = 0;
    for (uint32_t p : s.bits)
      n += p != 0;
    return n;
  };
  EXPECT_GT(inked(d), inked(a));
}

// Drawing without a destination must simply return, while measuring still works: at 40 pixels wide
// the text needs more than one line, so it is taller than the font.
TEST(SysFont, WithoutDestinationNothingIsDrawn) {
  SysFont font("Verdana", 10);
  Graphics g;
  g.SetFont(&font);
  g.DrawString(u"text", 0, 10);
  EXPECT_GT(g.GetWrappedTextHeight(40, u"some words to wrap"), font.GetHeight());
}

namespace {

class SysFontSurfaceTest : public LumoTest::DisplayFixture {};

// The first row holding a pixel that is not the background, -1 when none.
int FirstInkedRow(const std::vector<uint32_t>& px, int w, int h, uint32_t background) {
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if ((px[y * w + x] & 0xFFFFFF) != background)
        return y;
  return -1;
}

} // namespace

TEST_F(SysFontSurfaceTest, DrawsWithGdiOnTheSurfaceOnePixelLower) {
  Lumo::DDInterface& display = Windowed(LumoTest::Desk::X8888);
  const int w = 60, h = 30;
  SysFont font("Arial", 12);

  // The memory path, for comparison.
  MemoryImage memory;
  memory.Create(w, h);
  std::fill(memory.GetBits(), memory.GetBits() + w * h, 0xFFFFFFFFu);
  memory.BitsChanged();
  Graphics mg(&memory);
  // The offset is added to the text position, so the baseline is at 18 + 2 = 20. The surface path
  // below uses the same numbers, which makes the rows comparable.
  mg.Translate(3, 2);
  mg.SetFont(&font);
  mg.DrawString(u"H", 5, 18);
  std::vector<uint32_t> fromMemory(memory.GetBits(), memory.GetBits() + w * h);

  DDImage image(&display);
  image.Create(w, h);
  std::fill(image.GetBits(), image.GetBits() + w * h, 0xFFFFFFFFu);
  image.BitsChanged();
  ASSERT_NE(image.GetSurface(), nullptr);
  // The lock is held across DrawString, which has to come back with the count still at 1. It is
  // released before GetBits, which then has to fetch the pixels from the surface.
  ASSERT_TRUE(image.LockSurface()) << "drawing must cope with a locked image";
  Graphics g(&image);
  g.Translate(3, 2);
  g.SetFont(&font);
  g.DrawString(u"H", 5, 18);
  EXPECT_EQ(image.mLockCount, 1) << "the lock is taken again";
  EXPECT_EQ(image.mBits, nullptr) << "the surface holds the only pixels now";
  image.UnlockSurface();
  std::vector<uint32_t> fromSurface(image.GetBits(), image.GetBits() + w * h);

  int memoryTop = FirstInkedRow(fromMemory, w, h, 0xFFFFFF);
  // With no ink the row would be -1, and the comparison below would then expect row 0, so that
  // case is ruled out first.
  ASSERT_GE(memoryTop, 0);
  EXPECT_EQ(FirstInkedRow(fromSurface, w, h, 0xFFFFFF), memoryTop + 1);

  // A clip keeps the surface outside it untouched.
  DDImage clipped(&display);
  clipped.Create(w, h);
  std::fill(clipped.GetBits(), clipped.GetBits() + w * h, 0xFFFFFFFFu);
  clipped.BitsChanged();
  Graphics cg(&clipped);
  cg.SetFont(&font);
  // The text cell starts near row 3, the baseline 18 less the ascent of 15, and the letters reach
  // down to about the baseline. They therefore cross the clip's lower edge, and without clipping
  // the rows from 10 on would hold ink.
  cg.SetClipRect(0, 0, w, 10);
  cg.DrawString(u"HHHH", 2, 18);
  std::vector<uint32_t> px(clipped.GetBits(), clipped.GetBits() + w * h);
  for (int y = 10; y < h; ++y)
    for (int x = 0; x < w; ++x)
      ASSERT_EQ(px[y * w + x] & 0xFFFFFF, 0xFFFFFFu) << x << "," << y;
}
