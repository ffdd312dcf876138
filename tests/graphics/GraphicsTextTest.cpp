/*
 * Checks how a graphics context turns a string into font draws: single lines with inline colour
 * codes and justification, then text wrapped into bounds. A fake font with round widths logs the
 * draws it receives, so the tests compare text runs, positions and colours instead of pixels. The
 * table tests build a fresh font and context per row, make one drawing call, then compare the log,
 * the returned size and the colour left behind.
 */
#include "graphics/Graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/Font.h"
#include "graphics/Image.h"

using namespace Lumo;

namespace {

// Every character 10 wide except "w" (7) and "i" (30); the pair "AB" kerns by -2.
// Records what it is asked to draw.
class FakeFont : public Font {
public:
  // The expected positions below follow from these metrics: the first baseline is 8 - 1 = 7 under
  // the top, the default line step 12 + 2 = 14 and the descent 12 - 8 = 4.
  FakeFont() {
    mAscent = 8;
    mAscentPadding = 1;
    mHeight = 12;
    mLineSpacingOffset = 2;
  }
  // A prev of 0 means no previous character. u'B' is 10 wide alone but 8 after u'A', so "AB"
  // measures 18; a run that restarts between the two measures 20, which is how the tests notice
  // where text was split.
  int CharWidthKerned(char16_t ch, char16_t prev) override {
    int w = ch == u'w' ? 7 : ch == u'i' ? 30 : 10;
    return w + (prev == u'A' && ch == u'B' ? -2 : 0);
  }
  int CharWidth(char16_t ch) override { return CharWidthKerned(ch, 0); }
  int StringWidth(const std::u16string& text) override {
    int w = 0;
    char16_t prev = 0;
    for (char16_t c : text) {
      w += CharWidthKerned(c, prev);
      prev = c;
    }
    return w;
  }
  void DrawString(Graphics*, int x, int y, const std::u16string& text, const Color& color,
                  const Rect&) override {
    // Empty runs are not logged, so the expected lists need no entry for an empty line.
    if (!text.empty())
      drawn.push_back({text, x, y, color.ToInt()});
  }
  // The copy takes the log recorded so far with it; after that the two logs grow apart.
  Font* Duplicate() override { return new FakeFont(*this); }

  struct Call {
    std::u16string text;
    int x, y;
    uint32_t color;
    bool operator==(const Call& o) const {
      return text == o.text && x == o.x && y == o.y && color == o.color;
    }
  };
  std::vector<Call> drawn;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// FakeFont. std::dec undoes std::hex, which would otherwise stick to the stream and change later
// numbers in the message.
void PrintTo(const FakeFont::Call& c, std::ostream* os) {
  *os << "{";
  for (char16_t ch : c.text)
    *os << static_cast<char>(ch < 128 ? ch : '?');
  *os << " @" << c.x << "," << c.y << " " << std::hex << c.color << std::dec << "}";
}

using Calls = std::vector<FakeFont::Call>;

// The tables also expect this as the starting colour, since they draw without calling SetColor
// first.
constexpr uint32_t kBlack = 0xFF000000;

} // namespace

TEST(GraphicsText, LinesWithColourCodes) {
  struct Case {
    const char* name;
    std::u16string text;
    bool coloured;
    int justification;
    // An RGB value for ^oldclr^ to return to. The alpha is kept from the current colour, so
    // 0x123456 ends as 0xFF123456.
    int oldColor;
    int width;
    Calls drawn;
    uint32_t colorAfter;
  } cases[] = {
      {"a code switches the colour and keeps the alpha", u"A^FF0000^B", true, -1, -1, 20,
       {{u"A", 0, 50, kBlack}, {u"B", 10, 50, 0xFFFF0000}}, 0xFFFF0000},
      {"runs are measured apart, so no kerning across a code", u"AB^00ff00^AB", true, -1, -1, 36,
       {{u"AB", 0, 50, kBlack}, {u"AB", 18, 50, 0xFF00FF00}}, 0xFF00FF00},
      {"two carets give one", u"A^^B", true, -1, -1, 30, {{u"A^B", 0, 50, kBlack}}, kBlack},
      {"a code that does not fit ends the line", u"AB^12", true, -1, -1, 18, {{u"AB", 0, 50, kBlack}},
       kBlack},
      {"old colour restores the given colour", u"^00FF00^A^oldclr^B", true, -1, 0x123456, 20,
       {{u"A", 0, 50, 0xFF00FF00}, {u"B", 10, 50, 0xFF123456}}, 0xFF123456},
      {"old... that is not oldclr gives black", u"^0000FF^A^oldxyz^B", true, -1, -1, 20,
       {{u"A", 0, 50, 0xFF0000FF}, {u"B", 10, 50, kBlack}}, kBlack},
      {"letters that are not digits count as 0", u"^zz10G0^A", true, -1, -1, 10,
       {{u"A", 0, 50, 0xFF001000}}, 0xFF001000},
      {"codes off: drawn as they stand", u"^FF0000^", false, -1, -1, 80, {{u"^FF0000^", 0, 50, kBlack}},
       kBlack},
      {"centred: (10 - 7) / 2 rounds toward zero", u"w", true, 0, -1, 7, {{u"w", 1, 50, kBlack}}, kBlack},
      {"right", u"w", true, 1, -1, 7, {{u"w", 3, 50, kBlack}}, kBlack},
      {"another justification draws as left", u"w", true, 5, -1, 7, {{u"w", 0, 50, kBlack}}, kBlack},
  };
  for (const Case& c : cases) {
    FakeFont font;
    Graphics g;
    g.SetFont(&font);
    g.mWriteColoredString = c.coloured;
    // The box is 10 wide from x 0, so right justification puts the 7-wide u'w' at 10 - 7 = 3.
    // Offset 0 with length -1 takes the whole string.
    int w = g.DrawTextLine(c.text, 0, 50, 10, c.justification, true, 0, -1, c.oldColor);
    EXPECT_EQ(w, c.width) << c.name;
    EXPECT_EQ(font.drawn, c.drawn) << c.name;
    EXPECT_EQ(g.mColor.ToInt(), c.colorAfter) << c.name;
  }

  // A range of the text, measured only; a code colours nothing when not drawing.
  FakeFont font;
  Graphics g;
  g.SetFont(&font);
  // Offset and length count raw characters, codes included: 10 covers A, the eight of ^FF0000^ and
  // B, which leaves two letters of 10. In the next call the length runs past the end and is cut
  // there, leaving "bc".
  EXPECT_EQ(g.DrawTextLine(u"xxA^FF0000^Bxx", 0, 0, 0, -1, false, 2, 10), 20);
  EXPECT_EQ(g.DrawTextLine(u"abc", 0, 0, 0, -1, false, 1, 100), 20);
  EXPECT_TRUE(font.drawn.empty());
  EXPECT_EQ(g.mColor.ToInt(), kBlack);

  // Without a font there is nothing to measure.
  Graphics bare;
  EXPECT_EQ(bare.DrawTextLine(u"abc", 0, 0, 0, -1), 0);
  EXPECT_EQ(bare.DrawTextWrapped(Rect(0, 0, 10, 10), u"abc"), 0);
}

TEST(GraphicsText, WrapsIntoTheBounds) {
  // Lines are drawn at the baseline bounds.y + ascent - padding (7 here) and then
  // every line spacing (14); the height is descent + last offset.
  struct Case {
    const char* name;
    std::u16string text;
    int width;
    int maxChars;
    Calls drawn;
    // For the empty text the offset stays one step above the first baseline: 7 - 14 = -7, and the
    // descent of 4 makes it -3.
    int height;
    int widest;
  } cases[] = {
      {"a word longer than the bounds is cut where it overflows", u"ABCDE", 25, -1,
       {{u"AB", 0, 7, kBlack}, {u"CD", 0, 21, kBlack}, {u"E", 0, 35, kBlack}}, 39, 20},
      {"a character wider than the bounds still takes a line", u"ii", 5, -1,
       {{u"i", 0, 7, kBlack}, {u"i", 0, 21, kBlack}}, 25, 30},
      {"breaks at a blank and skips the blanks after it", u"ab   cd", 25, -1,
       {{u"ab", 0, 7, kBlack}, {u"cd", 0, 21, kBlack}}, 25, 20},
      {"newlines end lines; an empty line between", u"A\n\nB", 100, -1,
       {{u"A", 0, 7, kBlack}, {u"B", 0, 35, kBlack}}, 39, 10},
      {"blanks after a newline are kept", u"a\n  b", 100, -1,
       {{u"a", 0, 7, kBlack}, {u"  b", 0, 21, kBlack}}, 25, 30},
      {"a trailing newline adds a line", u"ab\n", 100, -1, {{u"ab", 0, 7, kBlack}}, 25, 20},
      {"the character limit stops after the first word", u"hello world", 60, 5,
       {{u"hello", 0, 7, kBlack}}, 11, 50},
      {"the limit inside one fitting line", u"hello world", 200, 5, {{u"hello", 0, 7, kBlack}}, 11, 50},
      {"colour codes take no room", u"ab^FF0000^cd", 40, -1,
       {{u"ab", 0, 7, kBlack}, {u"cd", 20, 7, 0xFFFF0000}}, 11, 40},
      {"an empty text", u"", 100, -1, {}, -3, 0},
  };
  for (const Case& c : cases) {
    FakeFont font;
    Graphics g;
    g.SetFont(&font);
    // Starting at -1 shows that the widest line is written even for an empty text, where 0 is
    // expected.
    int widest = -1, last = 0;
    // Traced for "ABCDE" in 25: AB is 18 and C would make it 28, so the line is cut; CD is 20 and
    // E would make it 30. Three lines put the last baseline at 35, and 35 + 4 = 39.
    int h = g.DrawTextWrapped(Rect(0, 0, c.width, 100), c.text, -1, -1, &widest, c.maxChars, &last);
    EXPECT_EQ(font.drawn, c.drawn) << c.name;
    EXPECT_EQ(h, c.height) << c.name;
    EXPECT_EQ(widest, c.widest) << c.name;
    EXPECT_EQ(g.mColor.ToInt(), kBlack) << c.name << ": the colour is restored";
    // GetWrappedTextHeight is given no character limit, so its result is comparable just for the
    // rows without one.
    if (c.maxChars < 0) {
      EXPECT_EQ(g.GetWrappedTextHeight(c.width, c.text), c.height) << c.name;
    }
  }
}

TEST(GraphicsText, WrappedTextContinuesALine) {
  FakeFont font;
  Graphics g;
  g.SetFont(&font);
  g.SetColor(Color(0, 0, 255));
  // The first line is indented by the width already used, and reports its own width.
  int last = 15;
  // The 15 passed in moves the first line to x 5 + 15 = 20 and leaves it 60 - 15 = 45, too little
  // for "ab cd" at 50. The second line has the full 60 and takes "cd ef"; its baseline is 10 + 7 +
  // 20 = 37.
  g.DrawTextWrapped(Rect(5, 10, 60, 100), u"ab cd ef", 20, -1, nullptr, -1, &last);
  EXPECT_EQ(font.drawn, (Calls{{u"ab", 20, 17, 0xFF0000FF}, {u"cd ef", 5, 37, 0xFF0000FF}}));
  EXPECT_EQ(last, 50);

  last = 0;
  font.drawn.clear();
  int h = g.DrawTextWrapped(Rect(0, 0, 100, 0), u"ab\n", 20, -1, nullptr, -1, &last);
  EXPECT_EQ(last, 0) << "a final newline leaves an empty last line";
  EXPECT_EQ(h, 4 + 7 + 20);
}
