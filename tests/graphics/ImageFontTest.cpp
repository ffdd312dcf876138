/*
 * Checks fonts drawn from pictures, built either from a text descriptor with layers or from a
 * strip image with a list of widths. The fixture writes a small atlas and descriptor to a
 * temporary directory; most tests load a font from it, then measure or draw through a context
 * whose target logs the blits. The log shows position, source cell, colour and mode, and so
 * reveals layer order, kerning and colour arithmetic. Where glyphs are rescaled, the tests also
 * look at the pixels of the picture the blits came from.
 */
#include "graphics/ImageFont.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "graphics/FontData.h"
#include "graphics/Graphics.h"
#include "graphics/ImageLib.h"
#include "graphics/MemoryImage.h"
#include "platform/win32/WinBase.h"
#include "support/TestSupport.h"

using namespace Lumo;

namespace {

// Records every blit: where, which part of the source, with which colour and mode.
class BlitLog : public Image {
public:
  // Wide enough that the longest text drawn here, ending near x 40960, stays inside the target and
  // is not lost to clipping.
  BlitLog() {
    mWidth = 100000;
    mHeight = 200;
  }
  void Blit(Image* image, int x, int y, const Rect& s, const Color& c, int mode) override {
    char b[128];
    std::snprintf(b, sizeof b, "%d,%d src %d,%d,%d,%d %08X m%d", x, y, s.mX, s.mY, s.mWidth, s.mHeight,
                  c.ToInt(), mode);
    log.push_back(b);
    // Just the pointer is kept, so a source may be looked at while the font that made it is alive
    // and has not rescaled.
    sources.push_back(image);
  }
  std::vector<std::string> log;
  std::vector<Image*> sources;
};

using Log = std::vector<std::string>;

// An atlas of five 10 x 12 cells (A, B, C, U+0410, U+0411) and a two-layer descriptor
// over it: a fill, and an outline drawn under it one pixel down and right.
class ImageFontTest : public ::testing::Test {
protected:
  void SetUp() override {
    ImageLib::Image atlas;
    atlas.mWidth = 50;
    atlas.mHeight = 12;
    atlas.mBits = new uint32_t[50 * 12];
    // Each cell gets its own red: 0x30 for A, 0x60 for B, up to 0xF0 for the fifth, which still
    // fits the channel. The rescaling test tells glyphs apart by it.
    for (int i = 0; i < 50 * 12; ++i)
      atlas.mBits[i] = 0xFF000000u | static_cast<uint32_t>(0x300000 * ((i % 50) / 10 + 1));
    ASSERT_TRUE(ImageLib::SavePNG((dir.Path() / "atlas.png").string(), &atlas));
    demo = Descriptor("demo.txt", "");
  }

  // Writes the descriptor next to the atlas and returns its path. The extra commands come after
  // both layers exist, so they can change either or copy one; a change to Fill there does not
  // reach Outline, which was copied earlier.
  std::string Descriptor(const std::string& name, const std::string& extra) {
    // UTF-8 with its signature; "\xD0\x90" and "\xD0\x91" are U+0410 and U+0411.
    return dir
        .Write(name, "\xEF\xBB\xBF"
                     "Define Chars (\"A\", \"B\", \"C\", \"\xD0\x90\", \"\xD0\x91\");\n"
                     "CreateHorzSpanRectList Cells (0, 0, 50, 12) (10, 10, 10, 10, 10);\n"
                     "SetDefaultPointSize 16;\n"
                     "CreateLayer Fill;\n"
                     "LayerSetImage Fill atlas.png;\n"
                     "LayerSetAscent Fill 10;\n"
                     "LayerSetImageMap Fill Chars Cells;\n"
                     "LayerSetCharWidths Fill Chars (9, 9, 9, 9, 9);\n"
                     "LayerSetCharWidths Fill (\" \") (4);\n"
                     "LayerSetSpacing Fill 1;\n"
                     "LayerSetKerningPairs Fill (\"AB\", \"\xD0\x90\xD0\x91\") (-1, -3);\n"
                     "CreateLayerFrom Outline Fill;\n"
                     "LayerSetBaseOrder Outline -1;\n"
                     "LayerSetColorMult Outline (0, 0, 0, 1);\n"
                     "LayerSetOffset Outline (1, 1);\n" +
                         extra)
        .string();
  }

  LumoTest::TempDir dir;
  std::string demo;
};

} // namespace

TEST_F(ImageFontTest, MeasuresWithSpacingAndKerning) {
  ImageFont font(demo, nullptr);
  ASSERT_TRUE(font.mFontData->mInitialized) << font.mFontData->GetFirstErrorText();
  EXPECT_EQ(font.GetPointSize(), 16);
  EXPECT_EQ(font.GetDefaultPointSize(), 16);
  EXPECT_EQ(font.GetAscent(), 10);
  EXPECT_EQ(font.GetHeight(), 12);
  EXPECT_EQ(font.GetDescent(), 2);
  EXPECT_EQ(font.GetLineSpacing(), 12);
  EXPECT_EQ(font.mActiveLayerList.size(), 2u);

  // Spacing goes between characters, not after the last: "AB" is 9 + 1 - 1 + 9 = 18 and "ABC" adds
  // 1 + 9. The blank has width 4, and the second pair kerns by -3, giving 16. A character missing
  // from the map, like u'a', is 0 wide.
  struct Case {
    std::u16string text;
    int width;
  } cases[] = {
      {u"A", 9}, {u"AB", 18}, {u"ABC", 28}, {u"A B", 9 + 5 + 10}, {u"\u0410\u0411", 16},
      {u"a", 0}, {u"", 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(font.StringWidth(c.text), c.width) << c.text.size();
  EXPECT_EQ(font.CharWidth(u'B'), 9);
  // The width after a previous character includes the spacing before it and the kerning: 9 + 1 - 1
  // here, and 9 + 1 for the pair without kerning below.
  EXPECT_EQ(font.CharWidthKerned(u'B', u'A'), 9);
  EXPECT_EQ(font.CharWidthKerned(u'C', u'B'), 10);
  // The descriptor says "Cells", so the lookup ignores case. An unknown name gives an empty text.
  EXPECT_EQ(font.GetDefineText(u"cells"), u"((0, 0, 10, 12), (10, 0, 10, 12), (20, 0, 10, 12), (30, 0, 10, 12), (40, 0, 10, 12))");
  EXPECT_EQ(font.GetDefineText(u"nothing"), u"");
}

TEST_F(ImageFontTest, DrawsLayersInPassOrder) {
  ImageFont font(demo, nullptr);
  BlitLog dest;
  Graphics g(&dest);
  g.SetColor(Color(255, 255, 255, 200));
  std::list<Rect> rects;
  int width = -1;
  // Baseline 20 less ascent 10 puts the fill at y 10, and the outline offset moves its copy to
  // 6,11. B follows 9 + 1 - 1 = 9 further right. The outline multiplies the colour channels by 0
  // and alpha by 1, so white at alpha 200 becomes C8000000.
  font.DrawStringMeasured(&g, 5, 20, u"AB", g.GetColor(), g.mClipRect, &rects, &width);
  // Every outline (pass 127) before every fill (pass 128); within a pass, text order.
  EXPECT_EQ(dest.log, (Log{"6,11 src 0,0,10,12 C8000000 m0", "15,11 src 10,0,10,12 C8000000 m0",
                           "5,10 src 0,0,10,12 C8FFFFFF m0", "14,10 src 10,0,10,12 C8FFFFFF m0"}));
  EXPECT_EQ(width, 18);
  // The rectangles come glyph by glyph, fill before outline, unlike the blits, which are sorted by
  // pass.
  EXPECT_EQ(rects, (std::list<Rect>{Rect(5, 10, 10, 12), Rect(6, 11, 10, 12), Rect(14, 10, 10, 12),
                                    Rect(15, 11, 10, 12)}));
  EXPECT_EQ(g.GetColor(), Color(255, 255, 255, 200)) << "the context's colour is restored";
  EXPECT_FALSE(g.GetColorizeImages());

  // Through the context: translation applies, and characters above 255 kern too.
  dest.log.clear();
  g.Translate(100, 0);
  g.SetFont(&font);
  // The advance is 9 + 1 - 3 = 7, so the second glyph lands at 107, and its outline at 108.
  g.DrawString(u"\u0410\u0411", 0, 20);
  EXPECT_EQ(dest.log, (Log{"101,11 src 30,0,10,12 C8000000 m0", "108,11 src 40,0,10,12 C8000000 m0",
                           "100,10 src 30,0,10,12 C8FFFFFF m0", "107,10 src 40,0,10,12 C8FFFFFF m0"}));
}

TEST_F(ImageFontTest, PassesClampAndLayerSettingsApply) {
  // With order 0 at pass 128, 300 would mean pass 428 and -200 pass -72. Both layers must still be
  // drawn, one last and one first.
  std::string path = Descriptor("orders.txt", "LayerSetBaseOrder Outline 300;\n"
                                              "CreateLayerFrom Low Fill;\n"
                                              "LayerSetBaseOrder Low -200;\n"
                                              "LayerSetDrawMode Low 1;\n"
                                              "LayerSetColorMult Low (1, 1, 1, 0.502);\n"
                                              "LayerSetColorAdd Low (0.393, 0, 0, 0);\n");
  ImageFont font(path, nullptr);
  ASSERT_TRUE(font.mFontData->mInitialized) << font.mFontData->GetFirstErrorText();
  BlitLog dest;
  Graphics g(&dest);
  g.SetColor(Color(200, 100, 50, 255));
  g.SetFont(&font);
  g.DrawString(u"A", 0, 10);
  // Low is drawn first: alpha 255 * 0.502 gives 0x80, and red 200 + 0.393 * 255 passes 255 and
  // stops at FF. Green 100 and blue 50 stay as 64 and 32.
  EXPECT_EQ(dest.log, (Log{"0,0 src 0,0,10,12 80FF6432 m1", "0,0 src 0,0,10,12 FFC86432 m0",
                           "1,1 src 0,0,10,12 FF000000 m0"}));
  EXPECT_EQ(g.GetDrawMode(), 0) << "a layer's draw mode lasts one glyph";
}

TEST_F(ImageFontTest, LongTextsAreCutAtThePool) {
  // One layer means one blit per character, so the log size counts characters directly. No ascent
  // is set, which is why the glyphs are drawn at y 20, the baseline itself.
  std::string path = dir.Write("one.txt", "CreateLayer F;\nLayerSetImage F atlas.png;\n"
                                          "LayerSetImageMap F (\"A\") ((0, 0, 10, 12));\n"
                                          "LayerSetCharWidths F (\"A\") (9);\nLayerSetSpacing F 1;\n")
                         .string();
  ImageFont font(path, nullptr);
  BlitLog dest;
  Graphics g(&dest);
  int width = 0;
  font.DrawStringMeasured(&g, 0, 20, std::u16string(5000, u'A'), g.GetColor(), g.mClipRect, nullptr,
                          &width);
  EXPECT_EQ(dest.log.size(), 4096u);
  // The last glyph drawn still has a character after it, so its spacing counts too: 4096 * 10, not
  // one less. It starts at 4095 * 10 = 40950.
  EXPECT_EQ(width, 4096 * 10);
  EXPECT_EQ(dest.log.back(), "40950,20 src 0,0,10,12 FF000000 m0");
}

TEST_F(ImageFontTest, PointSizeAndScaleRescaleTheGlyphs) {
  // Both layers state that their picture is made for 16 points, which gives the factor 24 / 16
  // used below.
  ImageFont font(Descriptor("sized.txt", "LayerSetPointSize Fill 16;\nLayerSetPointSize Outline 16;\n"),
                 nullptr);
  font.SetPointSize(24); // factor 1.5
  // 9 * 1.5 = 13.5 is cut to 13. For "AB" the cut is made per character, giving 26 where scaling
  // the total of 18 would give 27.
  EXPECT_EQ(font.CharWidth(u'A'), 13);
  EXPECT_EQ(font.StringWidth(u"AB"), 26);
  EXPECT_EQ(font.GetAscent(), 15);
  EXPECT_EQ(font.GetHeight(), 18);
  BlitLog dest;
  Graphics g(&dest);
  std::list<Rect> rects;
  int width = 0;
  font.DrawStringMeasured(&g, 0, 30, u"AB", Color::White, g.mClipRect, &rects, &width);
  EXPECT_EQ(width, 26);
  // The cell grows from 10 x 12 to 15 x 18, and its top is the baseline 30 less the scaled ascent
  // 15.
  EXPECT_EQ(rects.front(), Rect(0, 15, 15, 18));
  ASSERT_EQ(dest.sources.size(), 4u);
  auto* scaled = dynamic_cast<MemoryImage*>(dest.sources[0]);
  ASSERT_NE(scaled, nullptr);
  EXPECT_NE(scaled, font.mFontData->mFontLayerList.front().mImage) << "a rescaled copy";
  EXPECT_EQ(scaled->mHeight, 18);
  EXPECT_EQ(scaled->mWidth, 5 * 15);
  // The blend rounds down by one at most.
  auto near = [](uint32_t got, uint32_t want) { return got >> 24 == 255 && want - got <= 0x20000u; };
  // Row 9 is the middle of the 18; columns 7 and 15 + 7 = 22 are the middles of the first two
  // cells. The difference is unsigned, so a pixel brighter than expected wraps to a huge number
  // and fails as well.
  EXPECT_PRED2(near, scaled->GetBits()[9 * scaled->mWidth + 7], 0xFF300000u) << "the middle of the stretched A";
  EXPECT_PRED2(near, scaled->GetBits()[9 * scaled->mWidth + 22], 0xFF600000u) << "the middle of the stretched B";

  // Scale works on top of the point size; the default size brings the layer's own image back.
  font.SetPointSize(16);
  font.SetScale(2.0);
  EXPECT_EQ(font.CharWidth(u'A'), 18);
  font.SetScale(1.0);
  EXPECT_EQ(font.CharWidth(u'A'), 9);
  // At factor 1 the layer must point at its original picture, not at an equal copy, so the
  // pointers are compared.
  EXPECT_EQ(font.mActiveLayerList.front().mScaledImage, font.mFontData->mFontLayerList.front().mImage);

  // Copies share the font data and keep working when the original goes.
  font.SetPointSize(24);
  font.EnsureActiveLayers();
  std::unique_ptr<Font> copy(font.Duplicate());
  // One reference for the font and one for its duplicate; the descriptor is not loaded a second
  // time.
  EXPECT_EQ(font.mFontData->mRefCount.load(), 2);
  // release() hands the object over, so it has one owner and is deleted once. The width of 13
  // shows that the copy kept the size of 24.
  std::unique_ptr<ImageFont> moved(static_cast<ImageFont*>(copy.release()));
  EXPECT_EQ(moved->CharWidth(u'A'), 13);
}

TEST_F(ImageFontTest, TagsAndPointRangesChooseLayers) {
  // At the default size of 16 Fill and Wide are active, while Outline waits for its tag. Wide
  // starts as a copy of Fill and then changes the width of A alone.
  ImageFont font(Descriptor("tags.txt", "LayerRequireTags Outline (\"Shadow\");\n"
                                        "CreateLayerFrom Wide Fill;\n"
                                        "LayerSetCharWidths Wide (\"A\") (20);\n"
                                        "LayerExcludeTags Wide (\"narrow\");\n"
                                        "LayerPointRange Wide 10 20;\n"),
                 nullptr);
  ASSERT_TRUE(font.mFontData->mInitialized) << font.mFontData->GetFirstErrorText();
  EXPECT_EQ(font.mActiveLayerList.size(), 2u);
  // Fill says 9 and Wide says 20; the widest active layer decides.
  EXPECT_EQ(font.CharWidth(u'A'), 20);
  EXPECT_TRUE(font.AddTag(u"SHADOW"));
  // Tags are compared without case, so this one is already there and the call reports no change.
  EXPECT_FALSE(font.AddTag(u"shadow"));
  EXPECT_TRUE(font.HasTag(u"Shadow"));
  EXPECT_EQ(font.CharWidth(u'A'), 20);
  // The list is counted after a measuring call, not straight after AddTag.
  EXPECT_EQ(font.mActiveLayerList.size(), 3u);
  EXPECT_TRUE(font.AddTag(u"Narrow"));
  // The excluded tag takes Wide out again, which leaves the 9 of Fill.
  EXPECT_EQ(font.CharWidth(u'A'), 9);
  EXPECT_TRUE(font.RemoveTag(u"narrow"));
  EXPECT_FALSE(font.RemoveTag(u"narrow"));
  // 21 is above the range of 10 to 20, so Wide drops out. Fill states no point size of its own and
  // is therefore not rescaled: its width stays 9.
  font.SetPointSize(21);
  EXPECT_EQ(font.CharWidth(u'A'), 9) << "outside the point range";
}

TEST_F(ImageFontTest, AFailedDescriptorMeasuresAndDrawsNothing) {
  // The first two commands are valid and the third is unknown. One bad command is enough to leave
  // the whole font without size or glyphs.
  std::string path = dir.Write("bad.txt", "CreateLayer F; LayerSetImage F atlas.png; Bogus;").string();
  ImageFont font(path, nullptr);
  EXPECT_FALSE(font.mFontData->mInitialized);
  EXPECT_EQ(font.StringWidth(u"AAA"), 0);
  EXPECT_EQ(font.GetHeight(), 0);
  BlitLog dest;
  Graphics g(&dest);
  // Starts at -1 so that the expected 0 proves the width was written.
  int width = -1;
  font.DrawStringMeasured(&g, 0, 0, u"AAA", Color::White, g.mClipRect, nullptr, &width);
  EXPECT_EQ(width, 0);
  EXPECT_TRUE(dest.log.empty());
}

TEST_F(ImageFontTest, FontsFromAStripImage) {
  MemoryImage strip;
  strip.Create(27, 12);
  // The first line holds the width of a blank and the ascent; the others give a character and its
  // width. The widths add up to the 27 of the strip, so the glyphs start at 0, 9 and 18.
  std::string widths = dir.Write("strip.txt", "4 10\na 9\nb 9\nc 9\n").string();
  auto font = std::make_unique<ImageFont>(&strip, widths);
  EXPECT_EQ(font->GetHeight(), 12);
  EXPECT_EQ(font->GetAscent(), 10);
  EXPECT_EQ(font->StringWidth(u"AB c"), 9 + 9 + 4 + 9) << "upper case draws as lower case";
  BlitLog dest;
  Graphics g(&dest);
  g.SetFont(font.get());
  g.DrawString(u"Cb", 0, 10);
  EXPECT_EQ(dest.log, (Log{"0,0 src 18,0,9,12 FF000000 m0", "9,0 src 9,0,9,12 FF000000 m0"}));
}

TEST_F(ImageFontTest, RescaledGlyphsWrapIntoRowsAtTheLargestPictureSide) {
  // 100 glyphs three pixels wide, each a colour of its own; at scale 60 each is 180 x 60,
  // 18000 pixels in one row: 91 fit the first row of 16384, the rest go to a second.
  constexpr int kGlyphs = 100;
  MemoryImage strip;
  strip.Create(3 * kGlyphs, 1);
  uint32_t* bits = strip.GetBits();
  // Glyph n gets n + 1 times 0x010201. The largest, 100 times, is 0x64C864, so no channel carries
  // into the next and the colours stay distinct.
  for (int i = 0; i < 3 * kGlyphs; ++i)
    bits[i] = 0xFF000000u | static_cast<uint32_t>(0x010201 * (i / 3 + 1));
  strip.BitsChanged();
  std::string widths = "4 1\n";
  // The characters run from 33 to 132, so the last few lie above ASCII and are written as single
  // bytes.
  for (int i = 0; i < kGlyphs; ++i)
    widths += std::string(1, static_cast<char>('!' + i)) + " 3\n";
  ImageFont font(&strip, dir.Write("many.txt", widths).string());
  font.SetScale(60);

  struct Case {
    char16_t ch;
    // 16384 / 180 is 91 whole glyphs. Index 90 ends the first row at 16380, index 91 opens the
    // second at y 60, and index 99 is the ninth there, at 8 * 180.
    Rect src;
  } cases[] = {{u'!', Rect(0, 0, 180, 60)},
               {static_cast<char16_t>('!' + 90), Rect(90 * 180, 0, 180, 60)},
               {static_cast<char16_t>('!' + 91), Rect(0, 60, 180, 60)},
               {static_cast<char16_t>('!' + 99), Rect(8 * 180, 60, 180, 60)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.ch));
    BlitLog dest;
    Graphics g(&dest);
    // The ascent of 1 becomes 60 at this scale, so a baseline of 60 puts the glyph at y 0.
    font.DrawString(&g, 0, 60, std::u16string(1, c.ch), Color::White, g.mClipRect);
    ASSERT_EQ(dest.sources.size(), 1u) << "the glyph is drawn";
    auto* scaled = dynamic_cast<MemoryImage*>(dest.sources[0]);
    ASSERT_NE(scaled, nullptr);
    EXPECT_EQ(scaled->mWidth, 91 * 180);
    EXPECT_EQ(scaled->mHeight, 120);
    char want[64];
    std::snprintf(want, sizeof want, "0,0 src %d,%d,%d,%d FFFFFFFF m0", c.src.mX, c.src.mY,
                  c.src.mWidth, c.src.mHeight);
    EXPECT_EQ(dest.log.front(), want);
    int index = c.ch - u'!';
    // The glyph's own colour in its middle (the stretch rounds down by one at most).
    uint32_t middle = scaled->GetBits()[(c.src.mY + 30) * scaled->mWidth + c.src.mX + 90];
    uint32_t colour = 0xFF000000u | static_cast<uint32_t>(0x010201 * (index + 1));
    EXPECT_EQ(middle >> 24, 255u);
    for (int shift : {0, 8, 16})
      EXPECT_LE(((colour >> shift) & 255) - ((middle >> shift) & 255), 1u) << std::hex << middle;
  }
}

TEST_F(ImageFontTest, AGlyphWiderThanTheLargestPictureSaysSo) {
  MemoryImage strip;
  strip.Create(3, 1);
  ImageFont font(&strip, dir.Write("one.txt", "4 1\na 3\n").string());
  std::vector<std::string> debug;
  // Set before the scale changes, so a message is caught whichever of the next two calls gives it.
  // It has to be cleared again before the local vector goes away.
  SetDebugOutputCapture(&debug);
  font.SetScale(6000); // 18000 pixels wide
  font.EnsureActiveLayers();
  SetDebugOutputCapture(nullptr);
  // At 3 * 6000 = 18000 the glyph exceeds 16384 and cannot be wrapped into rows, so the layer has
  // no picture. The single message has to name the file the widths came from.
  EXPECT_EQ(font.mActiveLayerList.front().mScaledImage, nullptr);
  ASSERT_EQ(debug.size(), 1u);
  EXPECT_NE(debug[0].find("one.txt"), std::string::npos) << debug[0];
  EXPECT_NE(debug[0].find("not drawn"), std::string::npos) << debug[0];
}
