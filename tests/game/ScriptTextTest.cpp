// Text sprites of the scripts: lookup and "[player]", wrapping, alignment of the
// sprite and of its lines, text boxes, fonts.

#include "SpriteFixture.h"
#include "game/content/AnimationWidget.h"
#include "game/content/Assets.h"
#include "game/content/Localization.h"
#include "game/content/ProfileList.h"
#include "game/content/ResourceBinding.h"
#include "widgets/WidgetTestSupport.h"

using namespace Lumo;

namespace {
using Attrs = std::vector<std::pair<std::u16string, std::u16string>>;

// Every character 10 pixels wide.
class WideFont : public WidgetTest::FixedFont {
public:
  int StringWidth(const std::u16string& text) override { return 10 * static_cast<int>(text.size()); }
  int CharWidth(char16_t) override { return 10; }
};
} // namespace

class ScriptTextTest : public LumoTest::SpriteTest {
protected:
  void SetUp() override {
    SpriteTest::SetUp();
    FONT_SMALL = &mSmall;
    FONT_LARGE = &mLarge;
    for (const char16_t* part : {u"_left", u"_middle", u"_right"}) {
      auto* image = new MemoryImage();
      image->Create(part == std::u16string(u"_middle") ? 10 : 20, 30);
      ImageTable[u"textbox_b" + std::u16string(part)] = image;
    }
  }
  void TearDown() override {
    FONT_SMALL = nullptr;
    FONT_LARGE = nullptr;
    SpriteTest::TearDown();
  }
  // The text sprite of one "add" command.
  DynamicWidget* Text(Attrs attributes) {
    attributes.push_back({u"tag", u"add"});
    attributes.push_back({u"id", u"t"});
    const std::u16string name = u"text" + StringToWString(std::to_string(++mScripts));
    AddScript(name, {attributes, {{u"tag", u"persist"}}});
    auto* host = new AnimationWidget(name, 0, 0);
    mRoot->AddWidget(host);
    return dynamic_cast<DynamicWidget*>(host->FindSprite(u"t"));
  }
  WidgetTest::FixedFont mSmall; // 7 pixels a character
  WideFont mLarge;
  int mScripts = 0;
};

TEST_F(ScriptTextTest, SpriteWidthPositionAndFont) {
  struct Case {
    Attrs attributes;
    int x, width;
  };
  const Case cases[] = {
      // Left edge at x, 8 wider than the text.
      {{{u"text", u"hello"}, {u"lookup", u"false"}, {u"x", u"100"}}, 100, 43},
      {{{u"text", u"hello"}, {u"lookup", u"false"}, {u"x", u"100"}, {u"text-align", u"center"}},
       79, 43},
      {{{u"text", u"hello"}, {u"lookup", u"false"}, {u"x", u"100"}, {u"text-align", u"right"}},
       57, 43},
      {{{u"text", u"hello"}, {u"lookup", u"false"}, {u"font", u"large"}}, 0, 58},
      {{{u"text", u"hello"}, {u"lookup", u"false"}, {u"font", u"Large"}}, 0, 43},
      // No width: the text keeps to one line rather than one letter a line.
      {{{u"text", u"ab cd ef"}, {u"lookup", u"false"}}, 0, 64},
      // A missing key shows nothing: as wide as the margins.
      {{{u"text", u"no such key"}, {u"x", u"5"}}, 5, 8},
      // On a box, "box-align" places the sprite and "text-align" only its lines.
      {{{u"text", u"abcdefghijklmn"}, {u"lookup", u"false"}, {u"textbox", u"b"},
        {u"width", u"400"}, {u"x", u"300"}, {u"box-align", u"center"},
        {u"text-align", u"right"}},
       300 - 69, 138},
  };
  for (const Case& c : cases) {
    DynamicWidget* t = Text(c.attributes);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->mX, c.x) << WStringToString(c.attributes[0].second);
    EXPECT_EQ(t->mWidth, c.width) << WStringToString(c.attributes[0].second);
    EXPECT_TRUE(t->mOwnsImage);
  }
  DynamicWidget* one = Text({{u"text", u"ab cd ef"}, {u"lookup", u"false"}, {u"y", u"7"}});
  EXPECT_EQ(one->mHeight, 13);
  EXPECT_EQ(one->mY, 7);
  DynamicWidget* boxed = Text({{u"text", u"abc"}, {u"lookup", u"false"}, {u"textbox", u"b"}});
  EXPECT_EQ(boxed->mHeight, 30); // the middle image's height
}

TEST_F(ScriptTextTest, LongTextWrapsWithinTheWidthLessTheMargins) {
  std::u16string text;
  for (int i = 0; i < 20; ++i)
    text += u"word ";
  DynamicWidget* t = Text({{u"text", text}, {u"lookup", u"false"}, {u"width", u"200"}});
  ASSERT_NE(t, nullptr);
  // Five words a line (with the space at the break, 175 pixels); six would pass 192.
  Graphics measure(nullptr);
  measure.SetFont(&mSmall);
  int widest = 0;
  measure.DrawTextWrapped(Rect(0, 0, 192, 0), text, -1, -1, &widest, -1, nullptr);
  EXPECT_EQ(widest, 175);
  EXPECT_EQ(t->mWidth, widest + 8);
  EXPECT_EQ(t->mHeight, 13 * 4); // four lines
}

TEST_F(ScriptTextTest, PlayerPlaceholderTakesTheSelectedName) {
  LocalizedText[u"greet"] = u"Hi [player], [player]!";
  gProfileList.mSlots[2].mName = u"Ann";
  gProfileList.mSelected = 2;
  EXPECT_EQ(Text({{u"text", u"greet"}})->mWidth, 7 * 12 + 8); // "Hi Ann, Ann!"
  EXPECT_EQ(Text({{u"text", u"Hi [player]"}, {u"lookup", u"false"}})->mWidth, 7 * 11 + 8);
  // A name holding the placeholder is put in as it is, once a place.
  gProfileList.mSlots[2].mName = u"[player]";
  EXPECT_EQ(Text({{u"text", u"greet"}})->mWidth, 7 * 22 + 8);
  gProfileList.mSelected = -1;
  EXPECT_EQ(Text({{u"text", u"greet"}})->mWidth, 7 * 22 + 8);
}

TEST_F(ScriptTextTest, TextBoxClosesAroundTheTextAndCentresItRaised) {
  for (int offset : {0, -30}) {
    WidgetTest::RecordingImage screen(800, 600);
    Graphics g(&screen);
    g.SetFont(&mSmall);
    AnimationRunner::DrawTextBox(&g, u"b", 200, 50, 400, 0, u"abcdefghijklmn", -1, offset);
    const auto blits = screen.Of("blit");
    const auto stretches = screen.Of("stretch");
    const auto texts = screen.Of("text");
    ASSERT_EQ(blits.size(), 2u);
    ASSERT_EQ(stretches.size(), 1u);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(blits[0].rect, Rect(131, 50, 20, 30));
    EXPECT_EQ(stretches[0].rect, Rect(151, 50, 98, 30));
    EXPECT_EQ(blits[1].rect, Rect(249, 50, 20, 30));
    // A line 13 high centred on the 30 of the box, raised by 4; baseline 10 below.
    EXPECT_EQ(texts[0].rect.mX, 151);
    EXPECT_EQ(texts[0].rect.mY, 50 + 8 - 4 + offset + 10);
  }
  // A missing style draws no images and no crash.
  WidgetTest::RecordingImage screen(100, 100);
  Graphics g(&screen);
  g.SetFont(&mSmall);
  AnimationRunner::DrawTextBox(&g, u"none", 0, 0, -1, -1, u"x", -1, 0);
  EXPECT_TRUE(screen.Of("blit").empty());
  EXPECT_EQ(screen.Of("text").size(), 1u);
}
