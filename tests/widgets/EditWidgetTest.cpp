/*
 * Tests the text field by sending it keys, characters and mouse events through the widget manager,
 * as the window would, and then reading its text, cursor, selection anchor and first visible
 * character. The listener can refuse single characters or whole texts, which exercises the paths
 * that undo an edit. Most positions follow from a font 7 pixels wide and a text area that starts 4
 * pixels inside the field. Some tests set the public members directly, to reach a state quickly or
 * to put them out of range.
 */
#include "WidgetTestSupport.h"

#include "widgets/EditWidget.h"

using namespace WidgetTest;

namespace {

struct Listener : Lumo::EditListener {
  void EditTextEntered(int, const std::u16string& t) override { entered.push_back(t); }
  // Filters single characters before they are inserted, while AllowText judges the whole text that
  // an edit would produce.
  bool AllowChar(int, char16_t c) override { return c != u'#'; }
  bool AllowText(int, const std::u16string& t) override {
    return t != u"forbidden" && t.size() <= longest;
  }
  std::vector<std::u16string> entered;
  // Large enough to refuse nothing until a test lowers it.
  size_t longest = 1000000;
};

// The fixed font counting every character it is asked to measure.
class CountingFont : public FixedFont {
public:
  int StringWidth(const std::u16string& text) override {
    *measured += static_cast<long long>(text.size());
    return FixedFont::StringWidth(text);
  }
  int CharWidth(char16_t c) override {
    ++*measured;
    return FixedFont::CharWidth(c);
  }
  // The copy shares the counter through the shared_ptr, so what a duplicate measures still reaches
  // the test.
  Lumo::Font* Duplicate() override { return new CountingFont(*this); }
  std::shared_ptr<long long> measured = std::make_shared<long long>(0);
};

class EditTest : public Fixture {
public:
  void SetUp() override {
    Fixture::SetUp();
    edit.SetFont(&font);
    edit.Resize(0, 0, 200, 20);
    wm->AddWidget(&edit);
    wm->SetFocus(&edit);
  }
  void TearDown() override {
    // Taken out while the base fixture's manager still exists; the field is a member of this class
    // and is destroyed before the base.
    wm->RemoveWidget(&edit);
    Fixture::TearDown();
  }
  // Keys as the window delivers them: the key-down, then its character when it has one.
  void Key(int code, char16_t ch = 0, bool shift = false, bool ctrl = false) {
    if (shift)
      wm->KeyDown(16);
    if (ctrl)
      wm->KeyDown(17);
    // The modifiers go down before the key and come up after it, so they are held for both the
    // key-down and the character.
    wm->KeyDown(code);
    if (ch)
      wm->KeyChar(ch);
    wm->KeyUp(code);
    if (ctrl)
      wm->KeyUp(17);
    if (shift)
      wm->KeyUp(16);
  }
  // A letter's key code is that of its capital, so 'a' (97) is sent as 65. Other characters share
  // key code 0x20, and only the character event tells them apart.
  void Type(const std::u16string& s) {
    for (char16_t c : s)
      Key(c >= u'a' && c <= u'z' ? c - 32 : 0x20, c);
  }
  std::string Clipboard() { return app->ReadClipboardText(); }

  Listener listener;
  FixedFont font;
  Lumo::EditWidget edit{5, &listener};
};

TEST_F(EditTest, EditingKeysSelectionAndUndo) {
  struct Case {
    const char* what;
    std::u16string start;
    // With -1 the case starts from what SetText leaves: the whole text selected, cursor at its end
    // and anchor at 0. Other values place the cursor and clear the selection. An anchor of -1
    // means no selection.
    int cursor;
    std::function<void(EditTest&)> act;
    std::u16string text;
    int cursorAfter, anchorAfter;
  } cases[] = {
      {"backspace after typing is one undo step with it", u"", 0,
       [](EditTest& t) {
         // Typing and both backspaces leave "a"; one undo goes back to the state before the first
         // letter. The next case undoes again and gets "a" back, as there is a single undo state
         // that swaps with the current text.
         t.Type(u"abc"), t.Key(8, 8), t.Key(8, 8), t.Key(90, 26, false, true);
       },
       u"", 0, -1},
      {"a second undo redoes", u"", 0,
       [](EditTest& t) { t.Type(u"abc"), t.Key(8, 8), t.Key(8, 8), t.Key(90, 26, false, true), t.Key(90, 26, false, true); },
       u"a", 1, -1},
      {"a set text is selected and replaced by typing", u"NAME", -1, [](EditTest& t) { t.Type(u"x"); },
       u"x", 1, -1},
      {"shift+left selects the last letter; left then collapses", u"abc", 3,
       [](EditTest& t) { t.Key(37, 0, true); }, u"abc", 2, 3},
      {"left after a selection goes to its start", u"abc", 3,
       [](EditTest& t) { t.Key(37, 0, true), t.Key(37); }, u"abc", 2, -1},
      {"ctrl+right goes to the next word", u"ab cd", 0, [](EditTest& t) { t.Key(39, 0, false, true); },
       u"ab cd", 3, -1},
      {"ctrl+left goes to the start of the word", u"ab cd", 5,
       [](EditTest& t) { t.Key(37, 0, false, true); }, u"ab cd", 3, -1},
      {"home, end, delete", u"abc", 3, [](EditTest& t) { t.Key(36), t.Key(46), t.Key(35); }, u"bc", 2, -1},
      {"a refused character keeps the selection", u"abc", -1, [](EditTest& t) { t.Type(u"#"); }, u"abc",
       3, 0},
      {"a refused text restores everything", u"forbidde", 8, [](EditTest& t) { t.Type(u"n"); },
       u"forbidde", 8, -1},
      {"control characters and keys without meaning insert nothing", u"ab", 2,
       [](EditTest& t) { t.Key(112), t.Key(0x20, 0x7f), t.Key(0x20, 10); }, u"ab", 2, -1},
      {"backspace at the start, delete at the end", u"ab", 0,
       [](EditTest& t) { t.Key(8, 8), t.Key(35), t.Key(46); }, u"ab", 2, -1},
      {"a max length cuts the text from the end", u"", 0,
       [](EditTest& t) { t.edit.mMaxChars = 3, t.Type(u"abcdef"); }, u"abc", 3, -1},
      {"a pixel limit cuts by width", u"", 0, [](EditTest& t) { t.edit.mMaxPixels = 20, t.Type(u"abcd"); },
       u"ab", 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // One field serves all the cases, so limits and undo state left by the previous case have to
    // be cleared before its text is set.
    edit.mMaxChars = edit.mMaxPixels = -1;
    edit.mUndoText.clear();
    edit.mUndoCursor = edit.mUndoAnchor = edit.mLastEditPos = 0;
    edit.SetText(c.start, false);
    if (c.cursor >= 0) {
      edit.mCursorPos = c.cursor;
      edit.mSelectionAnchor = -1;
    }
    c.act(*this);
    EXPECT_EQ(edit.mText, c.text);
    EXPECT_EQ(edit.mCursorPos, c.cursorAfter);
    EXPECT_EQ(edit.mSelectionAnchor, c.anchorAfter);
  }
  // Key sends 13 both as a key-down and as a character; acting on both would report the text
  // twice.
  Key(13, 13);
  ASSERT_EQ(listener.entered.size(), 1u) << "Enter is reported by its key code only";
}

TEST_F(EditTest, ClipboardCopyCutPasteAndPassword) {
  // SetText with false leaves the text selected, so the copy takes all of it.
  edit.SetText(u"secret", false);
  Key(67, 3, false, true);
  EXPECT_EQ(Clipboard(), "secret");
  EXPECT_EQ(edit.mText, u"secret") << "copy keeps the selection";
  edit.mPasswordChar = u'*';
  Key(67, 3, false, true);
  EXPECT_EQ(Clipboard(), "******") << "a password field copies its display text";
  // Back to plain text before the cut, so the clipboard gets the real word.
  edit.mPasswordChar = 0;
  Key(88, 24, false, true);
  EXPECT_EQ(edit.mText, u"");
  EXPECT_EQ(Clipboard(), "secret");
  app->WriteClipboardText("he#llo\x7fworld\r\nnext");
  edit.mMaxChars = 3;
  Key(86, 22, false, true);
  // The refused "#" does not use up the limit: "he" and the next "l" make three. Cutting to three
  // characters before filtering would give "he".
  EXPECT_EQ(edit.mText, u"hel") << "refused, unprintable and over-long characters dropped";
  EXPECT_EQ(edit.mCursorPos, 3);
  edit.mMaxChars = -1;
  edit.SetText(u"ab", false);
  app->WriteClipboardText("XY");
  Key(86, 22, false, true);
  EXPECT_EQ(edit.mText, u"XY") << "a paste replaces the selection";
  app->WriteClipboardText("");
  Key(86, 22, false, true);
  EXPECT_EQ(edit.mText, u"XY");
}

TEST_F(EditTest, PositionsOutsideTheTextAreHeldToIt) {
  edit.SetText(u"abcdef", false);
  // The members are set directly to positions past the six characters; the next key has to bring
  // them back into range before using them.
  edit.mCursorPos = 40;
  edit.mSelectionAnchor = 50;
  edit.mFirstVisible = 30;
  Key(37, 0, true); // shift+left
  EXPECT_LE(edit.mCursorPos, 6);
  EXPECT_LE(edit.mSelectionAnchor, 6);
  edit.mFirstVisible = 30;
  EXPECT_EQ(edit.GetCharAt(500, 5), 0);
  RecordingImage img(300, 50);
  Lumo::Graphics g(&img);
  // Set again because the calls before may have corrected it.
  edit.mFirstVisible = 30;
  edit.mCursorPos = 99;
  edit.Draw(&g); // no throw, no out-of-range read
  edit.SetText(u"", true);
  edit.mCursorPos = 7;
  edit.ScrollToCursor(true);
  EXPECT_EQ(edit.mFirstVisible, 0);
}

TEST_F(EditTest, ScrollsByOneWhileTypingAndByTenOnJumps) {
  edit.Resize(0, 0, 60, 20); // 52 pixels of text: 7 characters of 7
  edit.SetText(u"", true);
  Type(u"abcdefgh");
  // Eight characters need 56 pixels and 52 are there, so the first one scrolls off; the ninth
  // pushes out one more.
  EXPECT_EQ(edit.mFirstVisible, 1);
  Type(u"i");
  EXPECT_EQ(edit.mFirstVisible, 2);
  Key(36);
  EXPECT_EQ(edit.mFirstVisible, 0);
  edit.SetText(u"abcdefghijklmnopqrstuvwxyz", true);
  Key(35);
  // The jump goes by tens until the cursor shows: from 10 the view ends at 17, from 20 the last
  // six letters fit.
  EXPECT_EQ(edit.mFirstVisible, 20);
}

TEST_F(EditTest, MouseSelectsByDragAndWordsByDoubleClick) {
  edit.SetText(u"ab cd", true);
  // characters at 4 + 7 i; a point right of a character's middle + 1 is after it
  wm->MouseMove(12, 5);
  wm->MouseDown(12, 5, 1);
  // Character 1 covers 11 to 18 and 12 is left of its middle, so the cursor goes before it. In the
  // same way 33 falls just inside character 4, which starts at 32.
  EXPECT_EQ(edit.mCursorPos, 1);
  wm->MouseMove(33, 5);
  wm->MouseUp(33, 5, 1);
  EXPECT_EQ(edit.mSelectionAnchor, 1);
  EXPECT_EQ(edit.mCursorPos, 4);
  wm->MouseDown(33, 5, 1);
  wm->MouseUp(33, 5, 1);
  // The count of 2 makes this press select the word "cd", positions 3 to 5. The release that
  // follows must not be taken for the end of a drag.
  wm->MouseDown(33, 5, 2);
  wm->MouseUp(33, 5, 1);
  EXPECT_EQ(edit.mSelectionAnchor, 3);
  EXPECT_EQ(edit.mCursorPos, 5) << "the word stays selected after the release";
  EXPECT_EQ(app->mCursorNum, Lumo::CURSOR_TEXT);
}

TEST_F(EditTest, CaretBlinksOnlyWithTheFocusAndTheHighlightFollowsIt) {
  edit.SetText(u"abc", true);
  edit.mSelectionAnchor = -1;
  edit.mCursorPos = 1;
  EXPECT_TRUE(edit.mCaretShown);
  // 41 updates are enough for the blink to turn the caret off.
  for (int i = 0; i < 41; ++i)
    wm->UpdateFrame();
  EXPECT_FALSE(edit.mCaretShown);
  RecordingImage img(300, 50);
  wm->mImage = &img;
  // Turned on by hand so the drawing does not depend on the blink phase. With no selection, the
  // caret is the only fill after the background.
  edit.mCaretShown = true;
  edit.Invalidate();
  wm->DrawScreen();
  auto fills = img.Of("fill");
  ASSERT_EQ(fills.size(), 2u); // background, caret
  EXPECT_EQ(fills[1].rect, Lumo::Rect(4 + 7, 3, 2, 13));
  wm->SetFocus(nullptr);
  EXPECT_FALSE(edit.mCaretShown);
  // Well over the 41 updates that switched it before, so a blink still running would have shown
  // the caret again.
  for (int i = 0; i < 100; ++i)
    wm->UpdateFrame();
  EXPECT_FALSE(edit.mCaretShown);
  // The manager must not keep a pointer to the local image.
  wm->mImage = &screen;
}

TEST_F(EditTest, ARefusedPasteLeavesTheViewOnTheText) {
  edit.Resize(0, 0, 60, 20); // seven characters fit
  edit.SetText(u"Anna", true);
  edit.mSelectionAnchor = -1;
  listener.longest = 10;
  // Anna and 40 characters make 44, over the limit of 10, so AllowText refuses the paste as a
  // whole.
  app->WriteClipboardText(std::string(40, 'x'));
  Key(86, 22, false, true);
  EXPECT_EQ(edit.mText, u"Anna");
  EXPECT_EQ(edit.mCursorPos, 4);
  EXPECT_EQ(edit.mFirstVisible, 0) << "scrolled for the refused text, the name would not show";
  // An accepted long paste still scrolls to its end.
  listener.longest = 1000;
  Key(86, 22, false, true);
  EXPECT_EQ(edit.mCursorPos, 44);
  // By tens again: from 30 there are 14 characters left, too many for the seven that fit, and from
  // 40 only four.
  EXPECT_EQ(edit.mFirstVisible, 40);
}

TEST_F(EditTest, LongTextsAreMeasuredOncePerChange) {
  CountingFont counting;
  edit.SetFont(&counting);
  // The counter is read through the font the field really uses, which has to be a CountingFont for
  // the cast to hold.
  auto* font = static_cast<CountingFont*>(edit.mFont);
  long long& measured = *font->measured;
  edit.Resize(0, 0, 60, 20);
  edit.SetText(u"", true);
  constexpr int kLength = 3000;
  app->WriteClipboardText(std::string(kLength, 'm'));
  // Each step measures a bounded number of times the text, not once per character.
  auto bounded = [&](const char* what, const std::function<void()>& step) {
    measured = 0;
    step();
    // The bound is 24000 characters. Measuring a growing prefix once per character would cost 1 +
    // 2 + ... + 3000, about 4.5 million.
    EXPECT_LE(measured, 8LL * kLength) << what;
  };
  bounded("paste", [&] { Key(86, 22, false, true); });
  EXPECT_EQ(edit.mCursorPos, kLength);
  // From 2990 ten characters remain and do not fit, and the next jump to 3000 is held to 2999.
  EXPECT_EQ(edit.mFirstVisible, kLength - 1) << "jumps of ten, held to the last character";
  bounded("click", [&] {
    wm->MouseMove(8, 5);
    wm->MouseDown(8, 5, 1);
    wm->MouseUp(8, 5, 1);
  });
  EXPECT_EQ(edit.mCursorPos, kLength) << "right of the first shown character's middle";
  bounded("hit test left of it", [&] { EXPECT_EQ(edit.GetCharAt(7, 5), 0); });
  bounded("home", [&] { Key(36); });
  EXPECT_EQ(edit.mFirstVisible, 0);
  bounded("end", [&] { Key(35); });
  EXPECT_EQ(edit.mFirstVisible, kLength - 1);
  bounded("draw", [&] {
    RecordingImage img(300, 50);
    Lumo::Graphics g(&img);
    edit.Draw(&g);
  });
  // The width limit cuts a long paste from one measurement too.
  edit.SetText(u"", true);
  // Ten characters of 7 pixels fill the 70 exactly, so a text as wide as the limit is still
  // accepted.
  edit.mMaxPixels = 70;
  bounded("paste over the width limit", [&] { Key(86, 22, false, true); });
  EXPECT_EQ(edit.mText, std::u16string(10, u'm'));
}

TEST_F(EditTest, TheSystemCaretFollowsTheFocusedField) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = &DefWindowProcW;
  wc.lpszClassName = u"EditCaret";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND window = CreateWindowExW(0, u"EditCaret", u"", WS_POPUP, 0, 0, 800, 600, nullptr, nullptr,
                                nullptr, nullptr);
  ASSERT_NE(window, nullptr);
  auto& host = static_cast<Lumo::FakeHost&>(Lumo::GetHost());
  const uint32_t hostWindow = Lumo::HostWindowOf(window);
  // SetUp gave the field the focus before there was a window. Dropping it first makes the SetFocus
  // below a real change, with the window already set.
  wm->SetFocus(nullptr);
  app->mHWnd = window;
  edit.Resize(120, 300, 200, 20);
  // Forgets reports made so far, so the counts below start from zero.
  host.textInputRects.clear();

  wm->SetFocus(&edit);
  ASSERT_EQ(host.textInputRects.size(), 1u);
  EXPECT_EQ(host.textInputRects[0].first, hostWindow);
  auto rect = [&](size_t i) {
    const RECT& r = host.textInputRects[i].second;
    return std::vector<LONG>{r.left, r.top, r.right, r.bottom};
  };
  EXPECT_EQ(rect(0), (std::vector<LONG>{120, 300, 120, 320})) << "no width, the field's height";
  wm->UpdateFrame();
  EXPECT_EQ(host.textInputRects.size(), 1u) << "told again only when it moves";
  edit.Resize(795, 2, 200, 20);
  wm->UpdateFrame();
  ASSERT_EQ(host.textInputRects.size(), 2u);
  // The field's corner at (795, 2) is moved to 800 - 10 = 790 and to 10; the height of 20 is kept.
  EXPECT_EQ(rect(1), (std::vector<LONG>{790, 10, 790, 30})) << "held 10 pixels inside";

  wm->SetFocus(nullptr);
  POINT p;
  EXPECT_FALSE(GetCaretPos(&p)) << "the caret goes with the focus";
  wm->UpdateFrame();
  // Without the focus, an update reports no further rectangle.
  EXPECT_EQ(host.textInputRects.size(), 2u);
  // Cleared before the window is destroyed, so the application does not go on holding a dead
  // handle during TearDown.
  app->mHWnd = nullptr;
  DestroyWindow(window);
}

} // namespace
