#pragma once
// A box of several lines of text, word-wrapped to its width, with a vertical scroll
// bar. Read-only it shows a text that can be scrolled; editable it takes typing, with
// a caret, Return for a new line, Backspace and Delete, the arrow keys, Home and End,
// and a limit on its length.

#include <string>
#include <vector>

#include "widgets/Widget.h"

namespace Lumo {

class Font;

class TextAreaWidget : public Widget {
public:
  enum { COLOR_BKG = 0, COLOR_OUTLINE, COLOR_TEXT, COLOR_CARET, NUM_COLORS };

  explicit TextAreaWidget(int id);
  ~TextAreaWidget() override;
  TextAreaWidget(const TextAreaWidget&) = delete;
  TextAreaWidget& operator=(const TextAreaWidget&) = delete;

  // A copy of the font; none: the default one.
  void SetFont(Font* font);
  // Line ends may be CR LF or LF; they are kept as LF.
  void SetText(const std::u16string& text);
  const std::u16string& GetText() const { return mText; }
  // Number of wrapped lines, and the wrapped line that holds the caret.
  int GetLineCount();
  int GetCaretLine();

  void Draw(Graphics* g) override;
  void Update() override;
  void Resize(int x, int y, int width, int height) override;
  bool WantsFocus() override { return !mReadOnly; }
  void GotFocus() override;
  void LostFocus() override;
  void KeyChar(char16_t ch) override;
  void KeyDown(int key) override;
  void MouseButtonDown(int x, int y, int button, int clickCount) override;
  void MouseWheel(int delta) override;

  int mId;
  bool mReadOnly = false;
  bool mBorder = true;
  bool mScrollBar = true;
  int mMaxChars = -1; // -1: no limit
  std::u16string mText;
  int mCursorPos = 0;
  int mTopLine = 0;
  Font* mFont = nullptr; // owned

private:
  struct Line {
    int start, length;
  };
  void EnsureFont();
  void Layout();
  int LineOf(int pos);
  int LineEnd(int line);
  int VisibleLines();
  void ScrollToCaret();
  void Insert(const std::u16string& s);
  std::vector<Line> mLines;
  bool mLayoutValid = false;
  int mBlinkCount = 0;
  bool mCaretShown = false;
};

} // namespace Lumo
