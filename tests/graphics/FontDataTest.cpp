/*
 * Checks how FontData is filled from text, either from a descriptor script or from a picture plus
 * a list of character widths. The loading tests write a small file into a temporary folder, load
 * it into a new FontData and read back its fields and error texts. Whether a script ran to its end
 * is judged by mInitialized, not by what Load returns. Other tests cover reference counts shared
 * between threads and the error box shown when an application is passed in.
 */
#include "graphics/FontData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include "app/AppFixture.h"
#include "graphics/DDImage.h"
#include "graphics/ImageLib.h"
#include "graphics/MemoryImage.h"
#include "support/TestSupport.h"

using namespace Lumo;

namespace {

// A folder holding "atlas.png" (30 x 12: three 10-pixel glyph cells) and descriptors.
class FontDataTest : public ::testing::Test {
protected:
  void SetUp() override {
    ImageLib::Image atlas;
    atlas.mWidth = 30;
    atlas.mHeight = 12;
    atlas.mBits = new uint32_t[30 * 12];
    // Paints one colour channel per cell, so the three glyphs differ. Pixel 45 lies in column 15,
    // cell 1, and becomes 0xFF004000.
    for (int i = 0; i < 30 * 12; ++i)
      atlas.mBits[i] = 0xFF000000u | (0x40u << (8 * ((i % 30) / 10)));
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs without its atlas.
    ASSERT_TRUE(ImageLib::SavePNG((dir.Path() / "atlas.png").string(), &atlas));
  }
  // Puts the text beside atlas.png, which lets descriptors name the picture without a folder, and
  // returns the full path, which error messages repeat.
  std::string Write(const std::string& name, const std::string& text) {
    return dir.Write(name, text).string();
  }
  LumoTest::TempDir dir;
};

// Counts its own destruction.
class CountedFontData : public FontData {
public:
  // The counter belongs to the test, not to this object, so it can still be read once the object
  // is gone.
  explicit CountedFontData(std::atomic<int>* deleted) : mDeleted(deleted) {}
  ~CountedFontData() override { ++*mDeleted; }
  std::atomic<int>* mDeleted;
};

// Order matters in this script: an image map needs the layer's image set first, and Outline copies
// what Fill holds when CreateLayerFrom runs. Odd spellings are deliberate input: a lower-case
// command, both kinds of quotes, and a kerning of 200 that does not fit a signed byte.
const char* kDemo = R"(# two layers over one atlas
Define Letters ("A", "B", "C");
Define Advances (9, 9, 9);
CreateHorzSpanRectList LetterRects (0, 0, 30, 12) (10, 10, 10);
SetDefaultPointSize 12;

CreateLayer Fill;
LayerSetImage Fill "atlas.png";
LayerSetAscent Fill 10;
layersetimagemap Fill Letters LetterRects;
LayerSetCharWidths Fill Letters Advances;
LayerSetCharWidths Fill (" ") (4);
LayerSetSpacing Fill 1;
LayerSetKerningPairs Fill ("AB", "BC") (-1, 200);
LayerSetCharOffsets Fill ("C") ((2, -1));
LayerSetCharOrders Fill ("B") (3);
LayerRequireTags Fill ("bold", 'Big');

CreateLayerFrom Outline Fill;
LayerSetImage Outline 'atlas.png';
LayerSetBaseOrder Outline -1;
LayerSetColorMult Outline (0, 0.5, 0, 1);
LayerSetColorAdd Outline (0.1, 0, 0, 0);
LayerSetDrawMode Outline 1;
LayerSetOffset Outline (1, 1);
LayerPointRange Outline 8 20;
LayerSetPointSize Outline 16;
LayerExcludeTags Outline ("shadowless");
LayerSetAscentPadding Outline 2;
LayerSetLineSpacingOffset Outline 3;
SetCharMap ("a", "b") ("A", "B");
)";

} // namespace

TEST_F(FontDataTest, ADescriptorBuildsLayersGlyphsAndDefines) {
  FontData data;
  ASSERT_TRUE(data.Load(Write("demo.txt", kDemo), nullptr));
  // The error text is UTF-16 and is narrowed unit by unit for the failure message, which is enough
  // for ASCII.
  ASSERT_TRUE(data.mInitialized) << data.GetFirstErrorText() << std::string(data.GetErrorText().begin(), data.GetErrorText().end());
  EXPECT_FALSE(data.Load(Write("again.txt", kDemo), nullptr)) << "a loaded font data loads once";
  EXPECT_EQ(data.mDefaultPointSize, 12);
  EXPECT_EQ(data.mImageMap.size(), 1u) << "one image, loaded once";
  ASSERT_EQ(data.mFontLayerList.size(), 2u);
  // Layer names are stored in upper case, so "Fill" is found as FILL. The map refers to the
  // objects held in the list and has no copies of its own.
  FontLayer& fill = *data.mFontLayerMap.at(u"FILL");
  FontLayer& outline = *data.mFontLayerMap.at(u"OUTLINE");
  EXPECT_EQ(&fill, &data.mFontLayerList.front());

  EXPECT_EQ(fill.mAscent, 10);
  EXPECT_EQ(fill.mDefaultHeight, 12);
  EXPECT_EQ(fill.mSpacing, 1);
  EXPECT_EQ(fill.mImage, data.mImageMap.begin()->second);
  EXPECT_EQ(fill.FindCharData(u'B')->mImageRect, Rect(10, 0, 10, 12));
  // The advance comes from LayerSetCharWidths and replaces nothing in the rectangle, which stays
  // 10 wide.
  EXPECT_EQ(fill.FindCharData(u'C')->mWidth, 9);
  // A character can have a width without a picture: the space was never in the image map, so its
  // rectangle is empty.
  EXPECT_EQ(fill.FindCharData(u' ')->mWidth, 4);
  EXPECT_EQ(fill.FindCharData(u' ')->mImageRect, Rect());
  EXPECT_EQ(fill.FindCharData(u'A')->GetKerning(u'B'), -1);
  // The pair is stored with its first character. 200 wraps to 200 - 256 = -56.
  EXPECT_EQ(fill.FindCharData(u'B')->GetKerning(u'C'), -56) << "offsets are signed 8-bit";
  EXPECT_EQ(fill.FindCharData(u'C')->mOffsetX, 2);
  EXPECT_EQ(fill.FindCharData(u'C')->mOffsetY, -1);
  EXPECT_EQ(fill.FindCharData(u'B')->mOrder, 3);
  EXPECT_EQ(fill.FindCharData(u'\u0100'), nullptr);
  EXPECT_EQ(fill.mRequiredTags, (std::vector<std::u16string>{u"BOLD", u"BIG"}));

  // The copied layer keeps the glyphs and takes its own settings.
  EXPECT_EQ(outline.FindCharData(u'A')->GetKerning(u'B'), -1);
  EXPECT_EQ(outline.mBaseOrder, -1);
  // Colour factors are scaled by 255 and truncated: 0.5 gives 127.5, kept as 127, and 0.1 gives
  // 25.5, kept as 25.
  EXPECT_EQ(outline.mColorMult, Color(0, 127, 0, 255));
  EXPECT_EQ(outline.mColorAdd, Color(25, 0, 0, 0));
  EXPECT_EQ(outline.mDrawMode, 1);
  EXPECT_EQ(outline.mOffsetX, 1);
  EXPECT_EQ(outline.mMinPointSize, 8);
  EXPECT_EQ(outline.mMaxPointSize, 20);
  EXPECT_EQ(outline.mPointSize, 16);
  EXPECT_EQ(outline.mExcludedTags, (std::vector<std::u16string>{u"SHADOWLESS"}));
  EXPECT_EQ(outline.mAscentPadding, 2);
  EXPECT_EQ(outline.mLineSpacingOffset, 3);
  // Changing the copy leaves its source alone: draw mode 1 was set on Outline only.
  EXPECT_EQ(fill.mDrawMode, -1);

  EXPECT_EQ(data.mCharMap[u'a'], u'A');
  // Characters that SetCharMap does not mention map to themselves.
  EXPECT_EQ(data.mCharMap[u'c'], u'c');
  // Lookup ignores case. The spans 10, 10, 10 are laid side by side, so x runs 0, 10, 20 while y
  // and the height come from the outer rectangle.
  EXPECT_EQ(DescParser::ElementToText(data.LookupDefine(u"letterrects")),
            u"((0, 0, 10, 12), (10, 0, 10, 12), (20, 0, 10, 12))");
  EXPECT_EQ(data.GetFirstErrorText(), "");
}

TEST_F(FontDataTest, ErrorsEndTheDescriptor) {
  struct Case {
    std::string text;
    std::string message; // the first message shown, empty for a language error
  } cases[] = {
      {"CreateLayer A B", "Invalid Number of Parameters"},
      {"CreateLayer L; LayerSetDrawMode L 2", "Invalid Paramater Type"},
      {"CreateLayer L; LayerSetAscent L ten", "Invalid Paramater Type"},
      {"CreateLayer L; LayerSetImage L atlas.png; LayerSetImageMap L (\"A\") ((0, 0, 31, 12))",
       "Image rectangle out of bounds"},
      {"CreateLayer L; LayerSetImage L atlas.png; LayerSetImageMap L (\"A\") ((0, 0, -1, 12))",
       "Image rectangle out of bounds"},
      {"CreateLayer L; LayerSetImage L atlas.png; LayerSetImageMap L (\"A\") ((0, 0, 1))",
       "Invalid Paramater Type"},
      {"CreateLayer L; LayerSetImageMap L (\"A\") ((0, 0, 1, 1))", "Layer image not set"},
      {"CreateLayer L; LayerSetImage L missing.png", "Failed to Load Image"},
      {"LayerSetAscent Nope 3", "Undefined Layer"},
      {"CreateLayer L; LayerSetCharWidths L (\"A\", \"B\") (1)", "List Size Mismatch"},
      {"CreateLayer L; LayerSetCharWidths L (\"AB\") (3)", "Invalid Paramater Type"},
      {"CreateLayer L; LayerSetKerningPairs L (\"A\") (3)", "Invalid Paramater Type"},
      {"CreateLayer L; LayerSetOffset L (1, 2, 3)", "Invalid Paramater Type"},
      {"CreateLayer L; LayerSetColorMult L (1, 1, 1)", "Invalid Paramater Type"},
      {"Define 5 x", "Invalid Paramater Type"},
      {"Frobnicate 1", "Unknown Command"},
      {"CreateLayer L; LayerRequireTags L nodefine", ""},
      {"CreateLayer L; LayerSetAscent L (1", ""},
  };
  // Gives each case its own file name, since the path is part of the expected message.
  int n = 0;
  for (const Case& c : cases) {
    FontData data;
    // The appended command is a marker: if the script went on after the error, the point size
    // would be 9 instead of 0.
    std::string path = Write("bad" + std::to_string(n++) + ".txt", c.text + "; SetDefaultPointSize 9;");
    data.Load(path, nullptr);
    EXPECT_FALSE(data.mInitialized) << c.text;
    EXPECT_EQ(data.mDefaultPointSize, 0) << c.text << ": nothing after the error runs";
    std::string first = data.GetFirstErrorText();
    // Errors in the language itself leave the first command message empty and show only through
    // HasFailed.
    if (c.message.empty()) {
      EXPECT_EQ(first, "") << c.text;
      EXPECT_TRUE(data.HasFailed()) << c.text;
    } else {
      std::string head = "Font Descriptor Error in " + path + "\r\n" + c.message + " on Line 1:\r\n\r\n";
      // Only the beginning is compared, because the text of the failing command follows the
      // header.
      EXPECT_EQ(first.substr(0, head.size()), head) << c.text;
    }
  }

  FontData data;
  std::string path = Write("count.txt", "# comment\nCreateLayer\n  A B;");
  data.Load(path, nullptr);
  EXPECT_EQ(data.GetFirstErrorText(), "Font Descriptor Error in " + path +
                                          "\r\nInvalid Number of Parameters on Line 3:\r\n\r\nCreateLayer\nA B");
}

TEST_F(FontDataTest, SoftErrorsAndEdgeRules) {
  // The order of commands decides the results below: the first kerning command comes before X has
  // any glyph data, and the widths command then creates X's page for the second one.
  FontData data;
  // UTF-8 with its signature; U+0100 (C4 80) lies on glyph page 1.
  data.Load(Write("soft.txt", "\xEF\xBB\xBF"
                              "CreateLayer L;\n"
                              "CreateLayer l;\n"
                              "LayerSetKerningPairs L (\"XY\") (5);\n"
                              "LayerSetCharWidths L (\"X\") (7);\n"
                              "LayerSetKerningPairs L (\"XW\", \"\xC4\x80Z\", \"XZ\") (1, 2, 3);\n"
                              "SetDefaultPointSize 7;\n"),
            nullptr);
  EXPECT_TRUE(data.mInitialized);
  EXPECT_EQ(data.mDefaultPointSize, 7);
  // Finding the message exactly at the header's length shows that it directly follows the header.
  EXPECT_EQ(data.GetFirstErrorText().find("Layer Already Exists"), data.mFontErrorHeader.size());
  EXPECT_EQ(data.mFontLayerList.size(), 2u) << "the duplicate layer stays in the list";
  EXPECT_EQ(data.mFontLayerMap.size(), 1u);
  FontLayer& l = *data.mFontLayerMap.at(u"L");
  EXPECT_EQ(&l, &data.mFontLayerList.front()) << "the name keeps the first layer";
  // Pairs whose first character has no glyph page end the command, with success.
  EXPECT_EQ(l.FindCharData(u'X')->GetKerning(u'Y'), 0);
  EXPECT_EQ(l.FindCharData(u'X')->GetKerning(u'W'), 1);
  // The pair starting with U+0100 stopped the command after XW, so XZ never received its 3.
  EXPECT_EQ(l.FindCharData(u'X')->GetKerning(u'Z'), 0);
  EXPECT_FALSE(l.HasPage(u'\u0100'));
}

TEST_F(FontDataTest, DefinesThatDoubleThemselvesStopGrowing) {
  // Unchecked, forty doublings of four numbers would need over 4 x 2^40 elements, so the load must
  // stop early.
  std::string text = "Define A (1, 2, 3, 4);\n";
  for (int i = 0; i < 40; ++i)
    text += "Define A (A, A);\n";
  FontData data;
  data.Load(Write("double.txt", text + "SetDefaultPointSize 9;\n"), nullptr);
  EXPECT_FALSE(data.mInitialized);
  EXPECT_EQ(data.GetErrorText(), u"List Too Long");
  EXPECT_EQ(data.mDefaultPointSize, 0);
  // After the refused define, the value still stored under the name is within the limit.
  EXPECT_LE(DescParser::ElementCount(data.LookupDefine(u"A")), DescParser::kMaxElements);
}

TEST_F(FontDataTest, UndecodableBytesFailTheLoad) {
  FontData data;
  // The signature is a separate literal because a hex escape swallows all following hex digits,
  // and the C of CreateLayer is one. The byte FF can never occur in UTF-8.
  data.Load(Write("bytes.txt", "\xEF\xBB\xBF" "CreateLayer L;\nLayerSetAscent L 4;\nLayerSetSpacing L \xFF 2;\n"),
            nullptr);
  EXPECT_FALSE(data.mInitialized);
  EXPECT_EQ(data.GetErrorText(), u"Illegal Character");
}

TEST_F(FontDataTest, ReferenceCountsHoldAcrossThreads) {
  std::atomic<int> deleted{0};
  auto* data = new CountedFontData(&deleted);
  // The count starts at zero, so this reference keeps the object alive while the threads add and
  // drop theirs.
  data->AddRef();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([data] {
      for (int i = 0; i < 20000; ++i) {
        data->AddRef();
        data->Release();
      }
    });
  // All threads must be finished before the count is read and the last reference is dropped.
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(deleted.load(), 0);
  EXPECT_EQ(data->mRefCount.load(), 1);
  // Takes the count from 1 to 0, which deletes the object; the pointer must not be used
  // afterwards.
  data->Release();
  EXPECT_EQ(deleted.load(), 1);
}

TEST_F(FontDataTest, FontsFromAnImageAndAWidthsFile) {
  MemoryImage strip;
  // Wide enough for exactly three glyphs of 9 pixels, so a fourth would begin at x = 27, outside
  // the strip.
  strip.Create(27, 12);

  struct Case {
    // First the width of the space, then the ascent, then pairs of a character and its width. A
    // negative width ends the list, so later pairs are not read.
    std::string widths;
    std::vector<std::pair<char16_t, int>> glyphs; // character, width
    // When a letter exists in one case only, the other case maps to it; with neither present it
    // maps to itself.
    std::vector<std::pair<char16_t, char16_t>> mapped;
  } cases[] = {
      {"4 10\nA 9\nB 9\nC 9\n", {{u' ', 4}, {u'A', 9}, {u'B', 9}, {u'C', 9}}, {{u'a', u'A'}, {u'c', u'C'}, {u'A', u'A'}}},
      {"5 8", {{u' ', 5}, {u'A', 0}}, {{u'a', u'a'}}},
      {"3 9 a 9 b 9", {{u'a', 9}, {u'b', 9}, {u'A', 0}}, {{u'A', u'a'}, {u'B', u'b'}, {u'C', u'C'}}},
      // A glyph past the strip ends the list.
      {"3 9 a 9 b 9 c 9 d 9", {{u'c', 9}, {u'd', 0}}, {}},
      {"3 9 a 9 b -2 c 9", {{u'a', 9}, {u'b', 0}, {u'c', 0}}, {}},
  };
  int n = 0;
  for (const Case& c : cases) {
    FontData data;
    std::string path = Write("w" + std::to_string(n++) + ".txt", c.widths);
    ASSERT_TRUE(data.LoadFromImage(&strip, path)) << c.widths;
    ASSERT_TRUE(data.mInitialized);
    FontLayer& layer = data.mFontLayerList.front();
    EXPECT_NE(layer.mImage, &strip) << "the font keeps its own copy";
    EXPECT_EQ(layer.mDefaultHeight, 12);
    // Characters the list left out are expected to read as width 0 here.
    for (auto [ch, w] : c.glyphs)
      EXPECT_EQ(layer.GetCharData(ch)->mWidth, w) << c.widths << " " << static_cast<char>(ch);
    for (auto [from, to] : c.mapped)
      EXPECT_EQ(data.mCharMap[from], to) << c.widths;
  }
  FontData data;
  data.LoadFromImage(&strip, Write("abc.txt", "4 10\nA 9\nB 9\nC 9\n"));
  FontLayer& layer = data.mFontLayerList.front();
  EXPECT_EQ(layer.mAscent, 10);
  // Glyphs are cut from left to right, so C starts at 9 + 9 = 18. The space takes no pixels from
  // the strip.
  EXPECT_EQ(layer.FindCharData(u'C')->mImageRect, Rect(18, 0, 9, 12));
  EXPECT_EQ(layer.FindCharData(u' ')->mImageRect, Rect());
  EXPECT_FALSE(data.LoadFromImage(&strip, "x")) << "loads once";

  FontData missing;
  EXPECT_FALSE(missing.LoadFromImage(&strip, (dir.Path() / "none.txt").string()));
  EXPECT_FALSE(missing.mInitialized);
}

namespace {
class FontDataAppTest : public AppFixture {};
} // namespace

TEST_F(FontDataAppTest, WithAnApplicationImagesComeFromItAndErrorsAreShown) {
  TestApp& app = Make();
  LumoTest::TempDir dir;
  ImageLib::Image atlas;
  atlas.mWidth = 4;
  atlas.mHeight = 4;
  atlas.mBits = new uint32_t[16]();
  ASSERT_TRUE(ImageLib::SavePNG((dir.Path() / "a.png").string(), &atlas));
  // The error sits on the last line, after the image command, so the picture is already loaded
  // when the script fails.
  std::string path = dir.Write("app.txt", "CreateLayer L;\nLayerSetImage L a.png;\nLayerSetDrawMode L 5;\n").string();

  FontData data;
  data.Load(path, &app);
  EXPECT_FALSE(data.mInitialized);
  // Images loaded before the error stay in the map.
  ASSERT_EQ(data.mImageMap.size(), 1u);
  EXPECT_NE(dynamic_cast<DDImage*>(data.mImageMap.begin()->second), nullptr) << "loaded by the application";
  // One failure shows one box, with the same text that the font data keeps.
  ASSERT_EQ(host->boxes.size(), 1u);
  EXPECT_EQ(host->boxes[0].text, data.GetFirstErrorText());
  EXPECT_EQ(data.GetFirstErrorText(), "Font Descriptor Error in " + path +
                                          "\r\nInvalid Paramater Type on Line 3:\r\n\r\nLayerSetDrawMode L 5");
}
