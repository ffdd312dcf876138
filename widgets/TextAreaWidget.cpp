/*
 * Shows and edits multi-line text by cutting mText into ranges of start and length, from which
 * drawing, caret movement, clicks and scrolling all work. Changes to the text, font or size only
 * clear mLayoutValid, and the next Layout call rebuilds the ranges, so code has to call it before
 * reading mLines and again after an edit. The caret is an index into mText, while mTopLine counts
 * wrapped lines. In read-only mode typing and deleting do nothing, no caret is drawn, and Up and
 * Down scroll the view.
 */
#include "widgets/TextAreaWidget.h"

#include <algorithm>

#include "graphics/Graphics.h"
#include "graphics/SysFont.h"
#include "platform/win32/WinUser.h"

namespace Lumo {

namespace {
constexpr int kPad = 4;
constexpr int kScrollBarWidth = 10;
} // namespace

TextAreaWidget::TextAreaWidget(int id) : mId(id) {
  const int colors[NUM_COLORS][3] = {{255, 255, 255}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
  SetColorsRGB(colors, NUM_COLORS);
}

TextAreaWidget::~TextAreaWidget() { delete mFont; }

void TextAreaWidget::EnsureFont() {
  if (!mFont)
    mFont = new SysFont("Tahoma", 8);
}

void TextAreaWidget::SetFont(Font* font) {
  delete mFont;
  mFont = font ? font->Duplicate() : nullptr;
  mLayoutValid = false;
  Invalidate();
}

void TextAreaWidget::SetText(const std::u16string& text) {
  // Carriage returns go first, so Layout has only LF to look for and they don't count towards the
  // limit: "a\r\nb" with mMaxChars 3 is kept whole as "a\nb".
  mText.clear();
  for (char16_t c : text)
    if (c != u'\r')
      mText += c;
  if (mMaxChars >= 0 && static_cast<int>(mText.size()) > mMaxChars)
    mText.resize(static_cast<size_t>(mMaxChars));
  mCursorPos = static_cast<int>(mText.size());
  mTopLine = 0;
  mLayoutValid = false;
  Invalidate();
}

void TextAreaWidget::Resize(int x, int y, int width, int height) {
  Widget::Resize(x, y, width, height);
  // The wrap width comes from mWidth, so the old line ranges no longer hold.
  mLayoutValid = false;
}

// Word wrap: a line breaks at LF, else after the last blank that still fits, else
// inside a word too long for the box.
void TextAreaWidget::Layout() {
  if (mLayoutValid)
    return;
  EnsureFont();
  mLines.clear();
  int width = std::max(mWidth - 2 * kPad - (mScrollBar ? kScrollBarWidth : 0), 1);
  int n = static_cast<int>(mText.size());
  int start = 0;
  // Using <= gives empty text one empty line, and text ending in LF an empty last line for the
  // caret. mLines is therefore never empty after Layout, which KeyDown and MouseButtonDown rely
  // on.
  while (start <= n) {
    int end = start;
    int lastBreak = -1;
    while (end < n && mText[static_cast<size_t>(end)] != u'\n') {
      int w = mFont->StringWidth(mText.substr(static_cast<size_t>(start), static_cast<size_t>(end - start + 1)));
      // A line takes at least one character, however narrow the box; otherwise start would not
      // advance and the loop would not end.
      if (w > width && end > start)
        break;
      if (mText[static_cast<size_t>(end)] == u' ')
        lastBreak = end;
      ++end;
    }
    // True only when the width stopped the scan and a blank was passed. With room for 5 equal
    // characters, "ab cde fgh" becomes {0,3}, {3,4} and {7,3}, each blank staying at the end of
    // its line.
    if (end < n && mText[static_cast<size_t>(end)] != u'\n' && lastBreak >= start) {
      mLines.push_back({start, lastBreak + 1 - start});
      start = lastBreak + 1;
      continue;
    }
    mLines.push_back({start, end - start});
    if (end >= n)
      break;
    // Skips the LF, which belongs to no range; a word cut in the middle goes on at end itself.
    start = end + (mText[static_cast<size_t>(end)] == u'\n' ? 1 : 0);
  }
  mLayoutValid = true;
}

int TextAreaWidget::GetLineCount() {
  Layout();
  return static_cast<int>(mLines.size());
}

int TextAreaWidget::LineOf(int pos) {
  Layout();
  int line = 0;
  for (size_t i = 0; i < mLines.size(); ++i)
    if (mLines[i].start <= pos)
      line = static_cast<int>(i);
  return line;
}

int TextAreaWidget::GetCaretLine() { return LineOf(mCursorPos); }

// The last caret place on a line. A wrapped line runs on into the next one, whose
// start is that line's own first place: the caret stops one before it, in front of
// the blank (or the character) the line was broken at.
int TextAreaWidget::LineEnd(int line) {
  Layout();
  const Line& l = mLines[static_cast<size_t>(line)];
  const int end = l.start + l.length;
  // After an LF the next line starts at end + 1, so only a wrapped line matches: "ab\ncd" has
  // {0,2} followed by start 3, and its first line ends at 2.
  const bool wrapped = line + 1 < static_cast<int>(mLines.size()) && mLines[static_cast<size_t>(line) + 1].start == end;
  return wrapped && l.length > 0 ? end - 1 : end;
}

int TextAreaWidget::VisibleLines() {
  EnsureFont();
  return std::max((mHeight - 2 * kPad) / std::max(mFont->GetLineSpacing(), 1), 1);
}

void TextAreaWidget::ScrollToCaret() {
  // GetCaretLine lays the text out again if an edit made the ranges stale, so this can be called
  // straight after one.
  int line = GetCaretLine();
  if (line < mTopLine)
    mTopLine = line;
  else if (line >= mTopLine + VisibleLines())
    mTopLine = line - VisibleLines() + 1;
}

void TextAreaWidget::Draw(Graphics* g) {
  // Besides the ranges, this makes sure mFont exists before it is used below.
  Layout();
  g->SetColor(GetColor(COLOR_BKG));
  g->FillRect(0, 0, mWidth, mHeight);
  if (mBorder) {
    g->SetColor(GetColor(COLOR_OUTLINE));
    g->DrawRect(0, 0, mWidth - 1, mHeight - 1);
  }
  int spacing = std::max(mFont->GetLineSpacing(), 1);
  int textRight = mWidth - (mScrollBar ? kScrollBarWidth : 0);
  {
    Graphics pass(*g);
    pass.ClipRect(kPad, kPad, textRight - 2 * kPad, mHeight - 2 * kPad);
    pass.SetFont(mFont);
    pass.SetColor(GetColor(COLOR_TEXT));
    int caretLine = GetCaretLine();
    for (int i = mTopLine, y = kPad; i < static_cast<int>(mLines.size()) && y < mHeight - kPad; ++i, y += spacing) {
      const Line& l = mLines[static_cast<size_t>(i)];
      std::u16string text = mText.substr(static_cast<size_t>(l.start), static_cast<size_t>(l.length));
      pass.DrawString(text, kPad, y + mFont->GetAscent());
      if (!mReadOnly && mHasFocus && mCaretShown && i == caretLine) {
        int cx = kPad + mFont->StringWidth(text.substr(0, static_cast<size_t>(mCursorPos - l.start)));
        pass.SetColor(GetColor(COLOR_CARET));
        pass.FillRect(cx, y, 1, mFont->GetHeight());
        pass.SetColor(GetColor(COLOR_TEXT));
      }
    }
  }
  if (mScrollBar) {
    int total = std::max(static_cast<int>(mLines.size()), 1);
    int shown = std::min(VisibleLines(), total);
    int track = mHeight - 4;
    // Height 104 gives a track of 100; 5 of 20 lines shown give a thumb of 25, and mTopLine 15
    // puts it at 2 + 75 = 77, flush with the track's end. The minimum of 8 keeps it visible in
    // long texts.
    int thumb = std::max(track * shown / total, 8);
    int top = 2 + (total > shown ? (track - thumb) * mTopLine / (total - shown) : 0);
    g->SetColor(Color(192, 192, 192));
    g->FillRect(mWidth - kScrollBarWidth, 1, kScrollBarWidth - 1, mHeight - 2);
    g->SetColor(Color(128, 128, 128));
    g->FillRect(mWidth - kScrollBarWidth + 1, top, kScrollBarWidth - 3, thumb);
  }
}

void TextAreaWidget::Update() {
  if (mReadOnly || !mHasFocus)
    return;
  if (++mBlinkCount >= 40) {
    mBlinkCount = 0;
    mCaretShown = !mCaretShown;
    Invalidate();
  }
}

void TextAreaWidget::GotFocus() {
  Widget::GotFocus();
  mCaretShown = true;
  mBlinkCount = 0;
  Invalidate();
}

void TextAreaWidget::LostFocus() {
  Widget::LostFocus();
  mCaretShown = false;
  Invalidate();
}

void TextAreaWidget::Insert(const std::u16string& s) {
  std::u16string add = s;
  // Only what still fits goes in: limit 10 with 8 characters present takes 2. The lower bound of 0
  // keeps a negative count from turning into a huge size_t.
  if (mMaxChars >= 0)
    add = add.substr(0, static_cast<size_t>(std::max(mMaxChars - static_cast<int>(mText.size()), 0)));
  if (add.empty())
    return;
  mText.insert(static_cast<size_t>(mCursorPos), add);
  mCursorPos += static_cast<int>(add.size());
  mLayoutValid = false;
}

void TextAreaWidget::KeyChar(char16_t ch) {
  if (mReadOnly)
    return;
  if (ch == u'\r' || ch == u'\n')
    Insert(u"\n");
  else if (ch == 0x08) {
    if (mCursorPos > 0) {
      mText.erase(static_cast<size_t>(mCursorPos - 1), 1);
      --mCursorPos;
      mLayoutValid = false;
    }
  } else if (ch >= 32 && ch != 0x7F) {
    Insert(std::u16string(1, ch));
  } else {
    return;
  }
  // Restarting the blink keeps the caret visible while typing, for the next 40 updates.
  mCaretShown = true;
  mBlinkCount = 0;
  ScrollToCaret();
  Invalidate();
}

void TextAreaWidget::KeyDown(int key) {
  Layout();
  int n = static_cast<int>(mText.size());
  int line = GetCaretLine();
  // Keeps the character offset within the line, not the pixel position, and stops at the target's
  // end: offset 5 moved to an unwrapped line {10,3} gives min(15, 13) = 13.
  auto column = [&](int from, int to) {
    const Line& a = mLines[static_cast<size_t>(from)];
    const Line& b = mLines[static_cast<size_t>(to)];
    return std::min(b.start + (mCursorPos - a.start), LineEnd(to));
  };
  switch (key) {
  case VK_LEFT: mCursorPos = std::max(mCursorPos - 1, 0); break;
  case VK_RIGHT: mCursorPos = std::min(mCursorPos + 1, n); break;
  case VK_UP:
    if (mReadOnly)
      mTopLine = std::max(mTopLine - 1, 0);
    else if (line > 0)
      mCursorPos = column(line, line - 1);
    break;
  case VK_DOWN:
    if (mReadOnly)
      mTopLine = std::clamp(mTopLine + 1, 0, std::max(GetLineCount() - VisibleLines(), 0));
    else if (line + 1 < GetLineCount())
      mCursorPos = column(line, line + 1);
    break;
  case VK_HOME: mCursorPos = mLines[static_cast<size_t>(line)].start; break;
  case VK_END: mCursorPos = LineEnd(line); break;
  case VK_DELETE:
    if (!mReadOnly && mCursorPos < n) {
      mText.erase(static_cast<size_t>(mCursorPos), 1);
      mLayoutValid = false;
    }
    break;
  case VK_PRIOR: mTopLine = std::max(mTopLine - VisibleLines(), 0); break;
  case VK_NEXT: mTopLine = std::clamp(mTopLine + VisibleLines(), 0, std::max(GetLineCount() - VisibleLines(), 0)); break;
  default: Widget::KeyDown(key); return;
  }
  // Paging leaves the caret where it is, so scrolling to it would pull the view straight back; the
  // same goes for read-only scrolling with Up and Down.
  if (!mReadOnly && key != VK_PRIOR && key != VK_NEXT)
    ScrollToCaret();
  Invalidate();
}

void TextAreaWidget::MouseButtonDown(int x, int y, int button, int) {
  if (button != 0 || mReadOnly)
    return;
  Layout();
  int spacing = std::max(mFont->GetLineSpacing(), 1);
  int line = std::clamp(mTopLine + (y - kPad) / spacing, 0, GetLineCount() - 1);
  const Line& l = mLines[static_cast<size_t>(line)];
  int pos = l.start;
  // Steps over each character whose right edge is at or left of x, so a click on a character puts
  // the caret in front of it.
  while (pos < l.start + l.length &&
         kPad + mFont->StringWidth(mText.substr(static_cast<size_t>(l.start), static_cast<size_t>(pos - l.start + 1))) <= x)
    ++pos;
  mCursorPos = pos;
  Invalidate();
}

void TextAreaWidget::MouseWheel(int delta) {
  // Three lines for each unit of delta, a positive one towards the start, stopping where the last
  // page is full.
  mTopLine = std::clamp(mTopLine - delta * 3, 0, std::max(GetLineCount() - VisibleLines(), 0));
  Invalidate();
}

} // namespace Lumo
