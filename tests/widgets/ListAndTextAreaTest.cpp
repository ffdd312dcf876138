/*
 * Checks a list and a multi-line text area mainly through the manager: clicks reach the widget by
 * position and keys by focus, then the tests read its public state. FixedFont makes columns and
 * lines predictable, at 7 pixels a character, so the expected indexes can be worked out by hand.
 * Some calls, such as MouseWheel, go straight to the widget.
 */
#include "WidgetTestSupport.h"

#include "widgets/ListWidget.h"
#include "widgets/TextAreaWidget.h"

using namespace WidgetTest;

namespace {

struct Chooser : Lumo::ListListener {
  void ListClicked(int id, int index, int clicks) override {
    calls.push_back(std::to_string(id) + ":" + std::to_string(index) + "x" + std::to_string(clicks));
  }
  std::vector<std::string> calls;
};

class ListTest : public Fixture {
public:
  void SetUp() override {
    Fixture::SetUp();
    list.SetFont(&font); // lines of 15 pixels
    // The lines take 3 x 15 = 45 pixels; the other 4 are border, of which the tests below count 2
    // at the top.
    list.Resize(100, 100, 200, 49);  // three whole lines
    // The count is read before the line goes in, so line i carries i x 100: 0 for the first, 100
    // for "beta".
    for (const char* s : {"alpha (00:00:09)", "beta", "gamma", "delta", "a much longer entry"})
      list.AddLine(Lumo::StringToWString(s), static_cast<int>(list.GetLineCount()) * 100);
    wm->AddWidget(&list);
    wm->SetFocus(&list);
  }
  void TearDown() override {
    wm->RemoveWidget(&list);
    Fixture::TearDown();
  }
  Chooser chooser;
  FixedFont font;
  Lumo::ListWidget list{7, &chooser};
};

TEST_F(ListTest, ClicksSelectADoubleClickOrReturnChooses) {
  EXPECT_EQ(list.GetLineAt(5, 2 + 15 + 3), 1);
  EXPECT_EQ(list.GetLineAt(5, 1), -1) << "the border";
  wm->MouseMove(110, 120);
  wm->MouseDown(110, 120, 1);
  wm->MouseUp(110, 120, 1);
  EXPECT_EQ(list.mSelected, 1);
  wm->MouseDown(110, 120, 2);
  wm->MouseUp(110, 120, 2);
  EXPECT_EQ(chooser.calls, (std::vector<std::string>{"7:1x1", "7:1x2"}));
  EXPECT_EQ(list.GetLineData(1), 100);
  wm->KeyDown(VK_DOWN);
  wm->KeyDown(VK_RETURN);
  // Return reports a click count of 0, which tells it from a mouse click.
  EXPECT_EQ(chooser.calls.back(), "7:2x0");
}

TEST_F(ListTest, ScrollingKeepsTheSelectionInViewAndStopsAtTheEnds) {
  wm->KeyDown(VK_END);
  EXPECT_EQ(list.mSelected, 4);
  EXPECT_EQ(list.mTopLine, 2) << "the last three lines shown";
  list.MouseWheel(5);
  EXPECT_EQ(list.mTopLine, 0);
  list.MouseWheel(-9);
  EXPECT_EQ(list.mTopLine, 2);
  // Lines are counted from the top one shown: (5 - 2) / 15 = 0, plus mTopLine 2.
  EXPECT_EQ(list.GetLineAt(5, 2 + 3), 2);
  EXPECT_EQ(list.GetExtent(), 19 * 7 + 7) << "the widest line and one average character";
}

class TextAreaTest : public Fixture {
public:
  void SetUp() override {
    Fixture::SetUp();
    area.SetFont(&font);
    area.Resize(0, 0, 100, 60); // 10 characters a line beside the scroll bar
    wm->AddWidget(&area);
    wm->SetFocus(&area);
  }
  void TearDown() override {
    wm->RemoveWidget(&area);
    Fixture::TearDown();
  }
  // Goes through the manager, so the characters arrive only at the widget with the focus.
  void Type(const std::u16string& s) {
    for (char16_t c : s)
      wm->KeyChar(c);
  }
  FixedFont font;
  Lumo::TextAreaWidget area{3};
};

TEST_F(TextAreaTest, WrapsAtBlanksAndTakesTypingWithNewLines) {
  area.SetText(u"aaaa bbbb cccc\r\nd");
  EXPECT_EQ(area.GetText(), u"aaaa bbbb cccc\nd") << "CR LF kept as LF";
  EXPECT_EQ(area.GetLineCount(), 3) << "\"aaaa bbbb \", \"cccc\", \"d\"";
  Type(u"ef");
  wm->KeyChar(u'\r');
  Type(u"g");
  wm->KeyChar(0x08);
  Type(u"h");
  EXPECT_EQ(area.GetText(), u"aaaa bbbb cccc\ndef\nh");
  EXPECT_EQ(area.GetCaretLine(), 3);
  wm->KeyDown(VK_UP);
  wm->KeyDown(VK_END);
  Type(u"!");
  EXPECT_EQ(area.GetText(), u"aaaa bbbb cccc\ndef!\nh");
  // Room for a single character: x goes in, y and z are dropped.
  area.mMaxChars = static_cast<int>(area.GetText().size()) + 1;
  Type(u"xyz");
  EXPECT_EQ(area.GetText(), u"aaaa bbbb cccc\ndef!x\nh") << "held to its length";
}

// Up, Down and End keep the caret on the wrapped line they aim at: the place after
// a wrapped line's last character is already the next line's start.
TEST_F(TextAreaTest, ArrowsAndEndStayOnTheWrappedLineTheyAimAt) {
  // "aaaa bbbb " | "cc " | "dddddddddd", and a word broken inside: "abcdefghijk" | "lm".
  const std::u16string blanks = u"aaaa bbbb cc dddddddddd", word = u"abcdefghijklm";
  struct Case {
    const char* name;
    // A reference, so the texts have to outlive the table.
    const std::u16string& text;
    int from;
    std::vector<int> keys;
    int pos, line;
  } cases[] = {
      {"down from the first line's end", blanks, 9, {VK_DOWN}, 12, 1},
      {"down twice", blanks, 9, {VK_DOWN, VK_DOWN}, 15, 2},
      {"up from the end of the text", blanks, 23, {VK_UP}, 12, 1},
      {"up twice from the end", blanks, 23, {VK_UP, VK_UP}, 2, 0},
      {"up keeps the column", blanks, 14, {VK_UP}, 11, 1},
      {"end of a wrapped line", blanks, 0, {VK_END}, 9, 0},
      {"end of a word broken inside", word, 0, {VK_END}, 10, 0},
      {"down from a broken word's end", word, 10, {VK_DOWN}, 13, 1},
      {"up to a broken word's line", word, 13, {VK_UP}, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    area.SetText(c.text);
    // Set after SetText, which leaves the caret at the end of the text.
    area.mCursorPos = c.from;
    for (int key : c.keys)
      wm->KeyDown(key);
    // The column is kept but cut to the line: going down from 9, the line "cc " holds 10 to 12, so
    // the caret stops at 12. A second Down starts from column 2, not 9, and lands on 13 + 2 = 15.
    // On the last line the place after the text is allowed, hence 13 in the broken word.
    EXPECT_EQ(area.mCursorPos, c.pos);
    EXPECT_EQ(area.GetCaretLine(), c.line);
  }
}

TEST_F(TextAreaTest, ReadOnlyScrollsButTakesNoTyping) {
  area.mReadOnly = true;
  area.SetText(u"1\n2\n3\n4\n5\n6\n7");
  Type(u"x");
  wm->KeyChar(0x08);
  EXPECT_EQ(area.GetText(), u"1\n2\n3\n4\n5\n6\n7");
  area.mTopLine = 0;
  wm->KeyDown(VK_DOWN);
  EXPECT_EQ(area.mTopLine, 1);
  area.MouseWheel(-10);
  EXPECT_EQ(area.mTopLine, 3) << "four lines shown: it stops with the last one in view";
}

} // namespace
